#pragma once
// The video module's one player: libVLC behind the method calls of the
// bridge, its state, log and end events, the views it draws into and the
// display kept awake while it plays.
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "playback/native/display_awake.h"
#include "playback/native/native_video.h"

namespace orvane::native_video {

class MainLoop;

// Every failure of a method; its text reaches the page unchanged.
struct PlayerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlayerOptions {
    std::shared_ptr<MainLoop> loop;  // required
    bool dummy_outputs = false;
    bool discard_audio = false;
    std::unique_ptr<DisplayAwake> display_awake;  // null: nothing is inhibited
    // The clock of the stall detection (a playing engine whose position has
    // not moved for 1.5 s counts as buffering).
    std::function<std::chrono::steady_clock::time_point()> now;
    std::chrono::milliseconds state_period{500};
};

class NativePlayer {
public:
    explicit NativePlayer(PlayerOptions options);
    // Releases the engine and the views on the loop thread, waiting for it.
    ~NativePlayer();
    NativePlayer(const NativePlayer&) = delete;
    NativePlayer& operator=(const NativePlayer&) = delete;

    // A later registration replaces the earlier one; null callback = none.
    void set_callback(void* context, ovp_event_callback callback);
    // Queues the building of the views on the loop thread (first call only).
    void attach(void* window);
    // The bridge's reply text for one call, from any thread.
    std::string call(const char* method, const char* args_json);
    // One method on the loop thread; throws PlayerError.
    Json handle_call(const std::string& method, const Json& args);

    MainLoop& loop();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace orvane::native_video
