// The recording engine: one ffmpeg process per recording, watched by a
// worker thread of its own that writes the final state when ffmpeg ends.
#include <sys/stat.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "core/events.h"
#include "core/log.h"
#include "core/private_files.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/process.h"
#include "recorder/desktop_notifier.h"
#include "recorder/recorder.h"
#include "recorder/recorder_internal.h"
#include "recorder/recorder_ids.h"
#include "settings/settings_store.h"

namespace orvane {

namespace fs = std::filesystem;

// Log target used for every warning the engine writes.
constexpr std::string_view kRecorderLog = "korvalink_lib::recorder";

// The engine's own hands on ActiveRecordings.
struct RecordingEngineAccess {
    // Marks id as both an active entry and a running worker under one lock, replacing any entry
    // with the same id; from here until worker_done, busy(id) is true and wait_until_finished(id)
    // blocks.
    static void insert(ActiveRecordings& a, const std::string& id, ActiveRecordings::Entry entry) {
        std::lock_guard lock(a.mutex_);
        a.entries_[id] = std::move(entry);
        a.workers_.insert(id);
    }
    // Under the lock: the child of id, or null when its entry is gone.
    template <typename F>
    static auto with_entry(ActiveRecordings& a, const std::string& id, F&& f) {
        std::lock_guard lock(a.mutex_);
        auto it = a.entries_.find(id);
        // The callback gets the entry pointer, the map and the iterator, so it can erase the entry
        // while the lock is still held; whatever the callback returns is returned unchanged.
        return f(it == a.entries_.end() ? nullptr : &it->second, a.entries_, it);
    }
    // Removes the entry (finish_recording may already have erased it) and the worker mark
    // together, so busy(id) turns false only once the worker has nothing left to write.
    static void worker_done(ActiveRecordings& a, const std::string& id) {
        {
            std::lock_guard lock(a.mutex_);
            a.entries_.erase(id);
            a.workers_.erase(id);
        }
        // Notifies after releasing the lock; waiters re-check their predicates, so a waiter for
        // another id goes back to sleep.
        a.finished_.notify_all();
    }
};

// Gives the recorder shares of the app's ffmpeg path, settings, database and event handles, and a
// desktop notifier of its own.
std::shared_ptr<RecorderState> make_recorder_state(const AppState& state) {
    auto recorder = std::make_shared<RecorderState>();
    recorder->ffmpeg_path = state.ffmpeg_path;
    recorder->settings = state.settings;
    recorder->db = state.db;
    recorder->events = state.events;
    recorder->notifier = std::make_shared<DesktopNotifier>("Orvane Player");
    return recorder;
}

// Counts entries only: once finish_recording has erased an entry, a worker that is still remuxing
// or writing no longer takes a slot of the concurrency limit.
std::size_t ActiveRecordings::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// Answers a path only while the entry exists, that is, while the process has not yet been seen to
// end.
std::optional<fs::path> ActiveRecordings::output_path(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    return it->second.output_path;
}

// Also true after the entry is erased while its worker is still finishing, which keeps a second
// start of the same id out during a remux.
bool ActiveRecordings::busy(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return entries_.count(id) > 0 || workers_.count(id) > 0;
}

// Returns at once for an id that never had a worker.
void ActiveRecordings::wait_until_finished(const std::string& id) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return workers_.count(id) == 0; });
}

// True when every worker has finished within the timeout, false when the time ran out first.
bool ActiveRecordings::wait_all_finished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, timeout, [&] { return workers_.empty(); });
}

namespace {

// Paths go to the database and the logs as UTF-8; bytes that are not valid UTF-8 are replaced, not
// refused.
std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

// A missing or unreadable file counts as zero bytes, so the outcome is then decided by the exit
// status and the error output.
std::uintmax_t file_size_or_zero(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Without an event bus, a state change is only written to the database.
void emit_changed(RecorderState& recorder, const std::string& id, const std::string& status) {
    if (!recorder.events) return;
    recorder.events->emit("recording:changed", Json{{"id", id}, {"status", status}});
}

// The folder, made when missing, private to the user: the default one under
// the user's videos, and the missing parts of a folder the user chose.
fs::path prepare_folder(const Settings& settings) {
    fs::path folder = recordings_dir(settings);
    std::error_code ec;
    // ffmpeg reads its output path as an argument: keep it absolute, so it
    // can never be taken for an option.
    if (folder.is_relative()) folder = fs::absolute(folder, ec);
    // A user folder counts as chosen only when it is set and non-empty; an empty setting falls
    // back to the default folder.
    const bool chosen = settings.recording.directory && !settings.recording.directory->empty();
    if (chosen) {
        create_private_dirs(folder);
    } else {
        // Errors are ignored here; a folder that cannot be made surfaces later as
        // reserve_output_file's error. An existing default folder keeps its current mode, because
        // mkdir fails on it.
        fs::create_directories(folder.parent_path(), ec);
        ::mkdir(folder.c_str(), 0700);
    }
    return folder;
}

// What the worker needs after the entry is gone: remux is set only for MPEG-TS output with the
// remux setting on.
struct RecordingJob {
    std::string id;
    fs::path output_path;
    fs::path ffmpeg_path;
    bool remux = false;
    std::shared_ptr<ChildProcess> child;
};

// Remuxes a finished MPEG-TS file into Matroska beside it; answers the path
// the recording has from now on.
fs::path remux_to_matroska(const fs::path& ffmpeg, const fs::path& ts_path) {
    fs::path target;
    try {
        // The Matroska name is reserved beside the TS file, numbered if the plain stem is taken;
        // on any failure below, the reservation is removed and the TS path stays the recording's
        // path.
        target = reserve_output_file(ts_path.parent_path(), path_text(ts_path.stem()), "mkv");
    } catch (const std::exception& e) {
        log::warn(kRecorderLog, std::string("remux spawn failed: ") + e.what());
        return ts_path;
    }
    std::error_code ec;
    ChildResult result;
    try {
        // run_child waits for the remuxing ffmpeg to end before answering.
        result = run_child(ffmpeg, ffmpeg_remux_args(ts_path.string(), target.string()));
    } catch (const std::exception& e) {
        log::warn(kRecorderLog, std::string("remux spawn failed: ") + e.what());
        fs::remove(target, ec);
        return ts_path;
    }
    if (!ChildProcess::exited_ok(result.status)) {
        log::warn(kRecorderLog, "remux failed: " + std::string(trim_unicode(utf8_lossy(result.error_output))));
        fs::remove(target, ec);
        return ts_path;
    }
    // An exit code of 0 with an empty target still keeps the TS file.
    if (file_size_or_zero(target) == 0) {
        // Our own reservation, left empty: nothing worth keeping.
        fs::remove(target, ec);
        return ts_path;
    }
    // The TS file is removed only once a non-empty Matroska file exists; a failed removal is
    // ignored.
    fs::remove(ts_path, ec);
    return target;
}

void finish_recording(RecorderState& recorder, RecordingJob& job) {
    // The error output is read before the wait loop. Output that is not valid UTF-8 is dropped, so
    // it is never stored as the recording's error.
    std::string error_output = job.child->read_error_output();
    if (!is_valid_utf8(error_output)) error_output.clear();

    bool stopped = false;
    bool exited_ok = false;
    std::optional<std::string> query_failure;
    // Polls every 500 ms. Checking and erasing happen under one lock, so kill_active_recording
    // either finds the entry or finds it already erased, never a half-finished state; an entry
    // already gone counts as stopped.
    for (;;) {
        bool known = RecordingEngineAccess::with_entry(
            *recorder.active, job.id, [&](ActiveRecordings::Entry* entry, auto& entries, auto it) {
                if (!entry) {
                    stopped = true;
                    return true;
                }
                try {
                    auto status = entry->child->try_wait();
                    if (!status) return false;
                    exited_ok = ChildProcess::exited_ok(*status);
                } catch (const std::exception& e) {
                    // A failing wait still erases the entry, and the recording is then marked
                    // failed with that message.
                    query_failure = e.what();
                }
                entries.erase(it);
                return true;
            });
        if (known) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    // The size of the file as ffmpeg left it, before any remux.
    const std::uintmax_t size = file_size_or_zero(job.output_path);
    RecordingOutcome outcome = query_failure ? RecordingOutcome{"failed", query_failure}
                                             : judge_recording(stopped, exited_ok, size, error_output);

    fs::path final_path = job.output_path;
    // Only a completed recording with at least one byte is remuxed; a failed or empty TS file
    // keeps its path.
    if (outcome.status == "completed" && size >= 1 && job.remux)
        final_path = remux_to_matroska(job.ffmpeg_path, job.output_path);
    std::error_code ec;
    // After a remux this is the Matroska file's size; if that cannot be read, the size from before
    // the remux is stored.
    std::uintmax_t final_size = fs::file_size(final_path, ec);
    if (ec) final_size = size;

    // A failed write is only logged, and the change event is still emitted with the judged status.
    try {
        auto conn = recorder.db->lock();
        conn->cached("UPDATE recordings SET status=?2, stopped_at=?3, bytes=?4, error=?5, output_path=?6 WHERE id=?1")
            .bind(1, job.id)
            .bind(2, outcome.status)
            .bind(3, now_unix())
            .bind(4, static_cast<std::int64_t>(final_size))
            .bind(5, outcome.error)
            .bind(6, path_text(final_path))
            .run();
    } catch (const std::exception& e) {
        log::warn(kRecorderLog, "recording " + job.id + ": final state not written: " + e.what());
    }
    emit_changed(recorder, job.id, outcome.status);
}

}  // namespace

RecordingOutcome judge_recording(bool stopped, bool exited_ok, std::uintmax_t size, std::string_view error_output) {
    // Examples: a killed ffmpeg (exited_ok false) that left 600000 bytes is completed; one that
    // left 1000 bytes and empty error output fails with the fixed message.
    if (stopped || exited_ok || size > 500000) return {"completed", std::nullopt};
    const std::string_view trimmed = trim_unicode(error_output);
    if (trimmed.empty()) return {"failed", std::string("ffmpeg a échoué")};
    std::string first;
    std::size_t chars = 0;
    // Counts UTF-8 sequences rather than bytes, so at most 400 characters are kept and a
    // multi-byte character is never cut.
    for (std::size_t pos = 0; pos < trimmed.size() && chars < 400; ++chars) {
        const Utf8Step step = next_utf8(trimmed, pos);
        first.append(trimmed.substr(pos, step.length));
        pos += step.length;
    }
    return {"failed", first};
}

std::string start_recording(RecorderState& recorder, const RecordingRequest& req) {
    const Settings settings = settings_snapshot(*recorder.settings);
    // A limit of 0 in the settings is treated as 1.
    const std::uint32_t limit = settings.recording.max_concurrent == 0 ? 1 : settings.recording.max_concurrent;
    // A given id (a booking being started) is refused while its entry or its worker exists,
    // including during a remux.
    if (req.recording_id && recorder.active->busy(*req.recording_id)) throw Error("recording already active");
    if (recorder.active->size() >= limit)
        throw Error("Nombre maximal d'enregistrements simultanés atteint (" + std::to_string(limit) + ")");

    // A refused address fails here, before any file exists.
    source_protocol_whitelist(req.source_url);

    const Container container = container_from_setting(settings.recording.container);
    const std::string extension(container_extension(container));
    // Example: the template "{channel} - {title}" with channel "News" and title "Night" becomes
    // "News - Night" before sanitize_file_name.
    const std::string name = sanitize_file_name(fill_file_name_template(
        settings.recording.filename_template, req.channel_name, req.title, file_name_date(now_unix())));
    // The reservation creates the file exclusively, so two recordings with the same name get
    // "name.ext" and "name (1).ext". Every failure from here on removes this file.
    const fs::path output = reserve_output_file(prepare_folder(settings), name, extension);
    // Reusing a booking's id makes the insert below update the scheduled row rather than add a
    // second one.
    const std::string id = req.recording_id ? *req.recording_id : new_recording_id();

    std::error_code ec;
    std::shared_ptr<ChildProcess> child;
    try {
        child = ChildProcess::start(recorder.ffmpeg_path,
                                    ffmpeg_record_args({.source_url = req.source_url,
                                                        .user_agent = req.user_agent,
                                                        .duration_secs = req.duration_secs,
                                                        .container = container,
                                                        .output_path = output.string()}));
    } catch (const std::exception& e) {
        log::warn(kRecorderLog, std::string("ffmpeg: ") + e.what());
        fs::remove(output, ec);
        // The caller gets a generic error; the reason is only logged.
        throw Error("failed to start ffmpeg");
    }

    const std::int64_t now = now_unix();
    try {
        auto conn = recorder.db->lock();
        // For a booked id, the row turns to 'recording' with a new start time and output path,
        // keeps its other columns and clears any earlier error.
        conn->cached(
                "INSERT INTO recordings(id, playlist_id, channel_id, channel_name, title, stream_url, output_path, "
                "status, started_at, created_at, poster) VALUES(?1,?2,?3,?4,?5,?6,?7,'recording',?8,?8,?9) "
                "ON CONFLICT(id) DO UPDATE SET status='recording', started_at=excluded.started_at, "
                "output_path=excluded.output_path, error=NULL")
            .bind(1, id)
            .bind(2, req.playlist_id)
            .bind(3, req.channel_id)
            .bind(4, req.channel_name)
            .bind(5, req.title)
            .bind(6, req.source_url)
            .bind(7, path_text(output))
            .bind(8, now)
            .bind(9, req.poster)
            .run();
    } catch (const std::exception& e) {
        // Nothing will watch this process: stop it rather than leave it writing.
        child->kill();
        child.reset();
        fs::remove(output, ec);
        throw;
    }

    // The entry is registered only after the row exists, so the worker's final UPDATE always finds
    // a row to change.
    RecordingEngineAccess::insert(*recorder.active, id, {output, child});
    emit_changed(recorder, id, "recording");

    auto job = std::make_shared<RecordingJob>(RecordingJob{
        id, output, recorder.ffmpeg_path,
        settings.recording.remux_on_finish && container == Container::MpegTs, child});
    // The worker owns a share of the recorder's handles, not the state itself.
    auto worker_state = std::make_shared<RecorderState>(recorder);
    try {
        std::thread([worker_state, job] {
            try {
                finish_recording(*worker_state, *job);
            } catch (const std::exception& e) {
                log::warn(kRecorderLog, "recording " + job->id + ": " + e.what());
            }
            // Runs even when finish_recording throws, so busy() and the waits are always released.
            RecordingEngineAccess::worker_done(*worker_state->active, job->id);
        }).detach();
    } catch (const std::system_error& e) {
        // No thread could be made: the process is stopped and unregistered, and the row is marked
        // failed as far as the database allows, before the error goes to the caller.
        child->kill();
        RecordingEngineAccess::worker_done(*recorder.active, id);
        try {
            auto conn = recorder.db->lock();
            conn->cached("UPDATE recordings SET status='failed', error=?2, stopped_at=?3 WHERE id=?1")
                .bind(1, id)
                .bind(2, std::string("no worker thread for the recording: ") + e.what())
                .bind(3, now_unix())
                .run();
        } catch (...) {
        }
        emit_changed(recorder, id, "failed");
        throw Error(std::string("no worker thread for the recording: ") + e.what());
    }
    return id;
}

// Only signals the process; the entry stays until the worker sees the exit. A killed ffmpeg does
// not count as a clean exit, so judge_recording then decides by file size and error output.
void kill_active_recording(RecorderState& recorder, const std::string& id) {
    const bool found = RecordingEngineAccess::with_entry(
        *recorder.active, id, [&](ActiveRecordings::Entry* entry, auto&, auto) {
            if (!entry) return false;
            entry->child->kill();
            return true;
        });
    // Thrown for an unknown id and for one whose worker has already erased the entry.
    if (!found) throw Error("recording not active");
}

}  // namespace orvane
