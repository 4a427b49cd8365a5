/*
 * RecorderFixture connects a RecorderState to the settings store, database and event feed of a
 * fake::TestApp, starts it with whatever ffmpeg is found on PATH, and points the recording folder
 * at a scratch directory before any test body runs. Tests add rows with add_channel, map_channel
 * and add_programme. They can replace ffmpeg with a shell script through fake_ffmpeg, poll the
 * app's collected events with wait_event or wait_status, and read stored fields back with column.
 * The destructor waits for active recordings before the app and its state are destroyed.
 */
#pragma once
// A recorder over a real application state (scratch database and settings),
// recording into a scratch folder, with helpers for channels, guides, fake
// ffmpeg programs and waiting for events.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/db.h"
#include "core/json.h"
#include "fakes/test_app.h"
#include "recorder/recorder.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane::testing {

// Tries each colon-separated PATH entry in order and returns the first "<entry>/name" that
// access() reports as executable, or an empty path if none is. When PATH is unset it searches
// "/usr/bin:/bin". The condition start <= size also checks an empty last entry: for "a:" the
// second pass has start 2 == size and tests plain "name".
inline std::filesystem::path program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        // Steps past the colon. After the last entry, end is size, so start becomes size + 1 and
        // the loop ends.
        start = end + 1;
    }
    return {};
}

class RecorderFixture {
public:
    RecorderFixture() {
        // This is empty when no ffmpeg is on PATH. fake_ffmpeg later replaces it with its script.
        recorder.ffmpeg_path = program_on_path("ffmpeg");
        recorder.settings = app.state().settings;
        recorder.db = app.state().db;
        recorder.events = app.state().events;
        std::filesystem::create_directories(out_dir);
        // The recorder writes into out_dir because the directory is stored in the shared settings,
        // not in the recorder.
        set_recording([&](RecordingSettings& r) { r.directory = out_dir.string(); });
    }
    // Members are destroyed after this body, so active jobs get up to 60 seconds to end while the
    // app state they write to still exists.
    ~RecorderFixture() { recorder.active->wait_all_finished(std::chrono::seconds(60)); }

    void set_recording(const std::function<void(RecordingSettings&)>& change) {
        // The callback sees only the recording section. The change goes through the store's
        // update, like any other settings change.
        app.state().settings->update([&](Settings& s) { change(s.recording); });
    }

    void add_channel(const std::string& id, const std::string& playlist_id, const std::string& name,
                     const std::optional<std::string>& logo = std::nullopt) {
        // One connection lock is held for both inserts, so they run back to back on the same
        // connection.
        auto conn = app.state().db->lock();
        // OR IGNORE lets several channels share one playlist. The playlist's id is reused as its
        // name through ?1.
        conn->prepare("INSERT OR IGNORE INTO playlists(id, name, kind, added_at, sort_order, prefs_json) "
                      "VALUES(?1, ?1, 'm3u', 0, 0, '{}')")
            .bind(1, playlist_id)
            .run();
        // The channel id also serves as stream_id, and the name is stored unchanged as
        // name_folded. Each channel gets seq 0.
        conn->prepare("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, logo, seq) "
                      "VALUES(?1,?2,?1,?3,?3,?4,0)")
            .bind(1, id)
            .bind(2, playlist_id)
            .bind(3, name)
            .bind(4, logo)
            .run();
    }

    // Maps a channel to a guide channel of one guide source and adds programmes to it.
    void map_channel(const std::string& channel_id, const std::string& playlist_id, const std::string& epg_channel) {
        auto conn = app.state().db->lock();
        // Every mapping and programme uses the single guide source 'src'. OR IGNORE lets repeated
        // calls reuse it.
        conn->prepare("INSERT OR IGNORE INTO epg_sources(id, playlist_id, name) VALUES('src', ?1, 'Guide')")
            .bind(1, playlist_id)
            .run();
        conn->prepare("INSERT INTO epg_mappings(live_channel_id, source_id, epg_channel_id) VALUES(?1,'src',?2)")
            .bind(1, channel_id)
            .bind(2, epg_channel)
            .run();
    }
    // Pass start and stop in the same Unix seconds that set_unix_clock_for_tests returns.
    void add_programme(const std::string& epg_channel, std::int64_t start, std::int64_t stop,
                       const std::string& title, const std::optional<std::string>& description = std::nullopt) {
        auto conn = app.state().db->lock();
        conn->prepare("INSERT INTO epg_programs(source_id, channel_id, start, stop, title, description) "
                      "VALUES('src',?1,?2,?3,?4,?5)")
            .bind(1, epg_channel)
            .bind(2, start)
            .bind(3, stop)
            .bind(4, title)
            .bind(5, description)
            .run();
    }

    // Waits until an event satisfies pred; false on time-out.
    bool wait_event(const std::function<bool(const std::string&, const Json&)>& pred,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        // The deadline uses steady_clock, so replacing the Unix clock for tests does not shorten
        // or stretch the wait.
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            // The whole event list is rescanned on each pass. An event emitted before the call
            // therefore matches too.
            for (const auto& [name, payload] : app.events())
                if (pred(name, payload)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool wait_status(const std::string& id, const std::string& status,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return wait_event(
            [&](const std::string& name, const Json& p) {
                // Payloads without an id or status read as "" and never match a non-empty id or
                // status.
                return name == "recording:changed" && p.value("id", "") == id && p.value("status", "") == status;
            },
            timeout);
    }
    std::string column(const std::string& id, const std::string& col) {
        return app.text("SELECT " + col + " FROM recordings WHERE id='" + id + "'");
    }

    // A stand-in for ffmpeg: writes `bytes` bytes to its last argument, puts
    // `message` on its error output and exits with `code`; with sleep_secs it
    // then waits that long (as itself, so a kill ends it). A remux call (it
    // maps "0:v?") uses remux_code and copies its input.
    struct FakeBehaviour {
        // head -c writes this many zero bytes to the output path. With 0, the output is created
        // empty.
        long bytes = 0;
        std::string message;
        int code = 0;
        int sleep_secs = 0;
        // This code applies only to a call that maps "0:v?". When it is 0, the script first copies
        // the "-i" input to the last argument.
        int remux_code = 0;
    };
    std::filesystem::path fake_ffmpeg(const FakeBehaviour& b) {
        // The script and its files live under the app's scratch folder. "calls" keeps growing
        // across invocations, one line of arguments each.
        const auto dir = app.dir() / "fake-bin";
        std::filesystem::create_directories(dir);
        const auto script = dir / "ffmpeg";
        // The message goes into its own file and is cat'd out, so its text never has to be quoted
        // inside the script.
        std::ofstream(dir / "message", std::ios::binary) << b.message;
        std::ofstream out(script);
        // A single pass over the arguments records the last one, flags a remux, and captures the
        // argument after "-i". Every invocation appends its full argument list to "calls" before
        // doing anything else.
        out << "#!/bin/sh\n"
               "here=$(dirname \"$0\")\n"
               "for a; do last=\"$a\"; case \"$a\" in '0:v?') remux=1;; esac; [ \"$prev\" = -i ] && in=\"$a\"; prev=\"$a\"; done\n"
               "echo \"$@\" >> \"$here/calls\"\n"
               "if [ -n \"$remux\" ]; then\n"
               "  [ " << b.remux_code << " -eq 0 ] && cat \"$in\" > \"$last\"\n"
               "  exit " << b.remux_code << "\n"
               "fi\n"
               "head -c " << b.bytes << " /dev/zero > \"$last\"\n"
               "cat \"$here/message\" >&2\n";
        if (b.sleep_secs > 0) out << "exec sleep " << b.sleep_secs << "\n";
        out << "exit " << b.code << "\n";
        out.close();
        ::chmod(script.c_str(), 0755);
        // Every later recording in this fixture starts this script instead of the PATH ffmpeg.
        recorder.ffmpeg_path = script;
        return script;
    }

    fake::TestApp app;
    // This is declared after app, so app.dir() is usable when out_dir is initialised.
    std::filesystem::path out_dir = app.dir() / "recordings";
    RecorderState recorder;
};

}  // namespace orvane::testing
