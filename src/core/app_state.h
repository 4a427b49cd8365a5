#pragma once
// The one shared application state, built by the start-up step and handed to
// every command and task. It holds the shared services and one slot per area
// for that area's own state; each member carries its own lock or is read-only.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "core/db.h"
#include "core/events.h"
#include "core/http.h"
#include "core/pacing.h"
#include "core/runtime.h"

namespace orvane {

class SettingsStore;
class ShellHost;
struct JobsState;
struct ProfilesState;
struct RecorderState;
struct MpvController;

// The state of one area, made on its first use by the area's own accessor
// (where the type is complete); the state's lock is the area's business.
template <class T>
class AreaSlot {
public:
    template <class Make>
    T& get(Make make) {
        std::call_once(once_, [&] { value_ = make(); });
        return *value_;
    }

private:
    std::once_flag once_;
    std::shared_ptr<T> value_;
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
    std::shared_ptr<PlaybackBeat> playback = std::make_shared<PlaybackBeat>();

    // The areas' own states (see each area's accessor), declared ahead of
    // the runtime so that they outlive its tasks.
    AreaSlot<ProfilesState> profiles;
    AreaSlot<JobsState> jobs;
    // The external mpv instances (playback area); made by the set-up step.
    std::shared_ptr<MpvController> mpv;
    // The recorder: running recordings, their ffmpeg and the notifier; set
    // by the recorder's start.
    std::shared_ptr<RecorderState> recorder;

    // Events to the page and the task pools: always present. The start-up
    // step sizes the runtime; this one serves tools and tests.
    std::shared_ptr<EventHub> events = std::make_shared<EventHub>();
    std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2, 1);
    std::shared_ptr<ShellHost> shell;  // the desktop window; null in headless mode
    std::filesystem::path resource_dir;
    std::filesystem::path executable_path;
};

// Runs a task on the worker pool of the runtime.
void spawn_task(AppState& state, std::function<void()> task);

}  // namespace orvane
