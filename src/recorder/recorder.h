#pragma once
// What other areas may use of the recorder: the recording engine (ffmpeg
// child processes writing one file each), the recordings table and its
// commands' bodies, the keyword rules, the reminders, and the pieces of a
// scheduler pass (due bookings, due reminders) that jobs/ runs on a timer.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "settings/recordings_folder.h"

namespace orvane {

class Connection;
class DbHandle;
class EventHub;
class SettingsStore;
struct Settings;
class DesktopNotifier;
class ChildProcess;

// The running ffmpeg processes by recording id, and the workers that still
// watch one. An entry lives from the start of a recording until its worker
// has collected ffmpeg's outcome; the worker itself stays registered until it
// has written the final state, so a delete can wait for it.
class ActiveRecordings {
public:
    struct Entry {
        std::filesystem::path output_path;
        std::shared_ptr<ChildProcess> child;
    };

    std::size_t size() const;
    // The output path of a running recording.
    std::optional<std::filesystem::path> output_path(const std::string& id) const;
    // True when the id has a running process or a worker still finishing it.
    bool busy(const std::string& id) const;
    // Waits until no worker watches the id any more.
    void wait_until_finished(const std::string& id);
    // Every worker that is still running (tests wait on it before tearing down).
    bool wait_all_finished(std::chrono::milliseconds timeout);

private:
    friend struct RecordingEngineAccess;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::map<std::string, Entry> entries_;
    std::set<std::string> workers_;
};

// The recorder's own state, one per program (AppState::recorder).
struct RecorderState {
    std::filesystem::path ffmpeg_path;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<DbHandle> db;
    std::shared_ptr<EventHub> events;
    std::shared_ptr<ActiveRecordings> active = std::make_shared<ActiveRecordings>();
    std::shared_ptr<DesktopNotifier> notifier;  // may be null: reminders then only send their event
};

struct AppState;
// The recorder of the program: the application's ffmpeg, settings, database
// and events, and a desktop notifier.
std::shared_ptr<RecorderState> make_recorder_state(const AppState& state);

// ---- Engine ----

struct RecordingRequest {
    std::optional<std::string> playlist_id;
    std::optional<std::string> channel_id;
    std::string channel_name;
    std::string title;
    std::string source_url;
    std::optional<std::string> user_agent;
    std::optional<std::int64_t> duration_secs;  // none: until stopped or until the source ends
    std::optional<std::string> poster;
    std::optional<std::string> recording_id;  // a booking being started keeps its row
};

// Starts ffmpeg for the request, writes the row as "recording" and hands the
// process to a worker thread; answers the recording id. Throws Error with the
// user's text when it cannot start (limit, refused address, ffmpeg missing).
std::string start_recording(RecorderState& recorder, const RecordingRequest& request);

// Kills the ffmpeg process of a running recording; its worker then writes the
// final state. Throws Error "recording not active" when none runs under the id.
void kill_active_recording(RecorderState& recorder, const std::string& id);

// A text usable as a file name: forbidden and control characters become "_",
// white space and dots are trimmed from both ends, at most 120 characters,
// "enregistrement" when nothing is left.
std::string sanitize_file_name(std::string_view name);

// ---- Recordings ----

struct Recording {
    std::string id;
    std::optional<std::string> playlist_id;
    std::optional<std::string> channel_id;
    std::string channel_name;
    std::string title;
    std::string stream_url;
    std::string output_path;
    std::string status;
    std::optional<std::int64_t> scheduled_start;
    std::optional<std::int64_t> scheduled_stop;
    std::optional<std::int64_t> started_at;
    std::optional<std::int64_t> stopped_at;
    std::int64_t bytes = 0;
    std::optional<std::string> error;
    std::optional<std::string> poster;
    std::int64_t created_at = 0;
};

Json recording_to_json(const Recording& recording);

// The channel a recording is made from, as the channel list stores it.
struct ChannelForRecording {
    std::optional<std::string> playlist_id;
    std::string name;
    std::optional<std::string> logo;
};
// Throws the database's error; a missing channel is reported as "no row"
// (channel_error_text turns it into the user's text).
ChannelForRecording load_channel_for_recording(Connection& conn, const std::string& channel_id);

// The poster stored with a film or episode download: the series cover for an
// episode, the film's poster otherwise; none when missing.
std::optional<std::string> vod_poster(Connection& conn, const std::string& kind, const std::string& id);

// Books a recording of a live channel (lock held); answers the new id.
std::string schedule_recording(Connection& conn, const std::string& channel_id, const std::string& title,
                               std::int64_t start, std::int64_t stop);
void cancel_recording(Connection& conn, const std::string& id);
// Stops a running recording and waits for its worker before removing the
// file (when asked) and the row. Takes the database lock itself.
void delete_recording(RecorderState& recorder, const std::string& id, bool delete_file);
// Every recording (or those of one status), newest booking or start first;
// running ones carry the current size of their file.
std::vector<Recording> list_recordings(RecorderState& recorder, const std::optional<std::string>& status);
// Whether `path` is the file of a recording, as the row names it.
bool is_recording_file(Connection& conn, const std::string& path);

// ---- Keyword rules ----

struct RecordingRule {
    std::string id;
    std::string keyword;
    std::optional<std::string> channel_id;
    std::optional<std::string> channel_name;
    bool enabled = false;
    bool match_title_only = false;
    std::int64_t created_at = 0;
};

// Throws Error on text that is not a list of rule objects.
std::vector<RecordingRule> parse_recording_rules(std::string_view text);
// Reads one rule object (keys optional, unknown keys ignored, repeated keys refused).
RecordingRule recording_rule_from_json(const Json& value);
Json recording_rule_to_json(const RecordingRule& rule);

std::vector<RecordingRule> list_recording_rules(Connection& conn);
void save_recording_rules(Connection& conn, const std::vector<RecordingRule>& rules);
// Books every future guide programme that a rule matches (lock held), with
// programme times shifted by the guide offset in minutes; answers the number
// of new bookings.
std::int64_t apply_recording_rules(Connection& conn, std::int64_t epg_offset_minutes);

// ---- Reminders ----

std::string add_reminder(Connection& conn, const std::string& channel_id, const std::string& title,
                         std::int64_t start, std::int64_t stop);
Json list_reminders(Connection& conn);
void delete_reminder(Connection& conn, const std::string& id);

// ---- Scheduler pieces ----

// A booking whose start (less the buffer) has come and whose end is still
// ahead, with how long it has to record from now.
struct DueBooking {
    Recording booking;
    std::int64_t duration_secs = 0;
};

// Reads the bookings that are due at now, marks those whose end has passed
// as failed ("Horaire dépassé") and answers the others in start order.
std::vector<DueBooking> take_due_bookings(RecorderState& recorder, std::int64_t now, const Settings& settings);

// Starts one due booking from the given source; when it cannot start, marks
// the booking failed with the reason and tells the page.
void start_due_booking(RecorderState& recorder, const DueBooking& due, const std::string& source_url,
                       const std::optional<std::string>& user_agent);

// Fires every reminder whose programme starts within two minutes (or has
// started): the event "reminder:due", a desktop notification, then marks it.
void fire_due_reminders(RecorderState& recorder, std::int64_t now);

}  // namespace orvane
