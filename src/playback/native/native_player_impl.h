#pragma once
// The player's insides, shared by its two files. Every method, engine
// notification and timer runs on the loop thread, so the fields below need
// no lock. libVLC reports on its own threads; those reports only hop onto the
// loop, never touching the player there.
#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "playback/native/display_awake.h"
#include "playback/native/main_loop.h"
#include "playback/native/native_player.h"
#include "playback/native/player_state.h"
#include "playback/native/video_layout.h"
#include "playback/native/video_surface.h"

namespace orvane::native_video {

// One engine notification, carried onto the loop.
struct EngineEvent {
    int type = 0;
    float cache = 0;
    unsigned generation = 0;
};

struct NativePlayer::Impl : std::enable_shared_from_this<Impl> {
    // What libVLC's threads may touch: it outlives the engine.
    struct EngineLink {
        std::weak_ptr<Impl> owner;
        std::shared_ptr<MainLoop> loop;
        std::atomic<unsigned> generation{0};
        std::atomic<int> http_status{0};
    };

    explicit Impl(PlayerOptions o) : options(std::move(o)) {
        if (!options.now) options.now = [] { return std::chrono::steady_clock::now(); };
        awake = std::move(options.display_awake);
        link.loop = options.loop;
    }

    PlayerOptions options;
    EngineLink link;

    std::mutex callback_mutex;  // registration may come from any thread
    ovp_event_callback callback = nullptr;
    void* callback_ctx = nullptr;

    std::unique_ptr<VideoSurface> surface;
    libvlc_instance_t* engine = nullptr;
    libvlc_media_player_t* player = nullptr;
    std::function<void()> cancel_ticker;
    std::optional<std::string> url;
    std::optional<std::string> title;
    bool is_live = false;
    std::optional<std::string> last_error;
    bool ended = false;
    bool muted = false;
    int volume_before_mute = 100;
    int engine_volume = 100;  // what the audio output gets once it exists
    std::string resize_mode = "fit";
    long long video_w = 0;
    long long last_time_ms = -1;
    std::chrono::steady_clock::time_point last_time_advance_at{};
    long long video_h = 0;
    PageBounds bounds;
    std::vector<Rect> holes;  // page coordinates
    bool subs_enabled = true;
    std::unique_ptr<DisplayAwake> awake;
    bool awake_held = false;
    std::vector<int> audio_ids;
    std::vector<int> text_ids;
    bool cache_full = true;

    // ---- events ----

    void emit_event(const char* name, const Json& payload);
    void emit_log(const char* level, const std::string& text);
    void emit_end(const char* reason, const std::optional<std::string>& error);
    void emit_state() { emit_event("state", snapshot()); }

    // ---- engine ----

    static void on_engine_event(const libvlc_event_t* e, void* data);
    static void on_engine_log(void* data, int level, const libvlc_log_t* context, const char* fmt, va_list ap);

    // Without anywhere to send sound, every item would retry the audio
    // outputs (and ALSA would print to the terminal each time).
    bool sound_goes_nowhere();
    void create_player();

    static constexpr int kEngineEvents[] = {
        libvlc_MediaPlayerOpening, libvlc_MediaPlayerBuffering,  libvlc_MediaPlayerPlaying,
        libvlc_MediaPlayerPaused,  libvlc_MediaPlayerStopped,    libvlc_MediaPlayerEndReached,
        libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerVout,
    };
    void teardown();
    void engine_event(const EngineEvent& ev);
    void state_changed(PlayState state);
    void update_video_size();

    // ---- views ----

    void attach_window(void* window);
    void layout_container();
    void layout_video();
    void blink_video();

    // ---- state ----

    Json snapshot();
    double fps();
    static Json codec_name(libvlc_media_t* media, libvlc_track_type_t type);

    // ---- methods ----

    void load(const Json& args);
    void stop();
    void seek(const Json& args);
    void set_volume(const Json& args);
    void set_mute(const Json& args);
    void select_track(const Json& args);
    void set_bounds(const Json& args);
    Json handle(const std::string& m, const Json& args);
};

}  // namespace orvane::native_video
