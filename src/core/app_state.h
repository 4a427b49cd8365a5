#pragma once
// The one shared application state, created by setup_app and handed to every
// command and task. Each member carries its own lock or is read-only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/db.h"
#include "core/events.h"
#include "core/http.h"
#include "core/pacing.h"
#include "core/runtime.h"

namespace orvane {

class SettingsStore;
class ShellHost;
struct RecorderState;
struct MpvController;

// A set of ids behind its own mutex (running imports, running guide refreshes).
class GuardedSet {
public:
    bool insert(const std::string& id);  // false when already present
    void erase(const std::string& id);
    bool contains(const std::string& id) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> ids_;
};

struct ParentalUnlock {
    std::mutex mutex;
    std::int64_t until = 0;  // Unix seconds; 0 = closed
};

struct PinLockout {
    std::mutex mutex;
    int failures = 0;
    std::int64_t wait_until = 0;  // Unix seconds
};

struct AppState {
    std::shared_ptr<SettingsStore> settings;
    std::filesystem::path data_dir;
    std::filesystem::path bin_dir;
    // The tools actually used: found in a tools folder or on PATH, else
    // their place in bin_dir (which may not hold them).
    std::filesystem::path ffmpeg_path;
    std::filesystem::path mpv_path;
    std::shared_ptr<DbHandle> db;
    HttpClient http;
    HttpClient http_noredirect;
    std::shared_ptr<PlaybackBeat> playback;
    ParentalUnlock parental_unlock_until;
    PinLockout pin_lockout;
    GuardedSet refreshing;
    GuardedSet epg_refreshing;
    std::atomic<bool> import_running{false};
    // The external mpv instances (playback area); made by the set-up step.
    std::shared_ptr<MpvController> mpv;
    // The guide refresh of one playlist (playlist id, force flag), installed
    // by the guide area. Importers call it through here; while it is empty
    // the call does nothing.
    std::function<void(AppState&, const std::string&, bool)> refresh_playlist_epg;
    // The guide and recorder steps around imports, installed by those areas;
    // while one is empty the step is skipped. The mapping runs with the
    // database lock held (playlist id, fuzzy flag). The paced guide refresh
    // takes the caller's start instant and whether to wait while something
    // plays (start instant, wait flag, playlist id, force flag). The rules
    // answer how many recordings they scheduled.
    std::function<void(Connection&, const std::string&, bool)> auto_map_epg;
    std::function<void(AppState&, MonoClock::time_point, bool, const std::string&, bool)> refresh_playlist_epg_paced;
    std::function<std::int64_t(AppState&)> apply_recording_rules;
    // The recorder: running recordings, their ffmpeg and the notifier.
    std::shared_ptr<RecorderState> recorder;

    // What the application handle reaches: events to the page, the
    // runtime's pools, and the desktop window when there is one.
    std::shared_ptr<EventHub> events;
    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<ShellHost> shell;  // null in headless mode
    std::filesystem::path resource_dir;
    std::filesystem::path executable_path;
};

}  // namespace orvane
