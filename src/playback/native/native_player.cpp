// The player's engine, events, views and state; its methods are in
// player_methods.cpp.
#include "playback/native/native_player_impl.h"

#include <glib-object.h>
#include <vlc/vlc.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "core/log.h"
#include "playback/native/display_awake.h"
#include "playback/native/engine_log.h"
#include "playback/native/main_loop.h"
#include "playback/native/player_state.h"
#include "playback/native/sound_output.h"
#include "playback/native/video_layout.h"
#include "playback/native/video_surface.h"

namespace orvane::native_video {
namespace {

// The text reported for every engine failure; an HTTP status taken from the engine log is appended
// to it.
constexpr const char* kPlaybackFailed =
    "Lecture impossible : flux hors ligne, format non pris en charge ou limite de connexions atteinte";
constexpr const char* kAwakeReason = "Orvane Player: lecture vidéo";
// Reported as cacheSecs and demuxerCacheDuration while playing, matching the 1500 ms caching
// options given to the engine.
constexpr double kCacheSecs = 1.5;
// In Buffering state, buffering is reported only after the position has stood still for longer
// than this.
constexpr auto kStallLimit = std::chrono::milliseconds(1500);

struct TrackList {
    std::vector<int> ids;
    std::vector<std::string> names;
};

// Copies ids and names, then releases the engine's list; a null list gives an empty TrackList.
TrackList read_tracks(libvlc_track_description_t* list) {
    TrackList out;
    for (auto* t = list; t; t = t->p_next) {
        out.ids.push_back(t->i_id);
        out.names.push_back(t->psz_name ? t->psz_name : "");
    }
    if (list) libvlc_track_description_list_release(list);
    return out;
}

// Negative ids are left out, so only non-negative ids get numbered.
std::vector<int> usable_ids(const TrackList& list) {
    std::vector<int> out;
    for (int id : list.ids) {
        if (id >= 0) out.push_back(id);
    }
    return out;
}

// "HTTP 404 error", as libVLC's HTTP access reports a refused address.
int http_status_of(const char* message) {
    int status = 0;
    char tail[8] = {};
    // "HTTP 404 error" gives 404; "HTTP 404 Not Found" gives 0, since the second word must be
    // exactly "error", and %5s keeps the read within tail.
    if (std::sscanf(message, "HTTP %3d %5s", &status, tail) == 2 && std::strcmp(tail, "error") == 0) return status;
    return 0;
}


// Numbers tracks 1, 2, … in the order of ids and uses engine ids only to mark the selected one and
// find its name: ids {3, 5} with current 5 give entries 1 and 2, with 2 selected and current_id
// set to 2. An id the engine no longer lists is named fallback plus its number.
void add_tracks(Json& out, Json& current_id, const std::vector<int>& ids, const TrackList& engine,
                int current, const char* type, const char* fallback) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        const bool selected = ids[i] == current;
        if (selected) current_id = id;
        std::string name = fallback + std::to_string(id);
        for (std::size_t p = 0; p < engine.ids.size(); ++p) {
            if (engine.ids[p] == ids[i]) {
                if (p < engine.names.size()) name = engine.names[p];
                break;
            }
        }
        out.push_back(player_track(id, type, name, selected));
    }
}

}  // namespace

// The callback and its context are copied under the lock and called outside it, so set_callback
// from another thread never waits on a running callback; without a callback nothing is serialised.
void NativePlayer::Impl::emit_event(const char* name, const Json& payload) {
    ovp_event_callback cb;
    void* ctx;
    {
        std::lock_guard lock(callback_mutex);
        cb = callback;
        ctx = callback_ctx;
    }
    if (!cb) return;
    std::string text;
    try {
        text = payload.dump();
    } catch (const std::exception&) {
        return;  // not serialisable: dropped
    }
    cb(ctx, name, text.c_str());
}

void NativePlayer::Impl::emit_log(const char* level, const std::string& text) {
    emit_event("log", Json{{"instance", "main"}, {"level", level}, {"text", text}});
}

// A missing error is sent as JSON null.
void NativePlayer::Impl::emit_end(const char* reason, const std::optional<std::string>& error) {
    emit_event("end", Json{{"instance", "main"}, {"reason", reason}, {"error", error ? Json(*error) : Json()}});
}

// Runs on a libVLC thread: it keeps only the type, the buffering level and the generation current
// now, and posts the handling to the loop thread; the weak owner turns the task into a no-op once
// Impl is gone.
void NativePlayer::Impl::on_engine_event(const libvlc_event_t* e, void* data) {
    auto* l = static_cast<EngineLink*>(data);
    EngineEvent ev{e->type, 0, l->generation.load()};
    if (e->type == libvlc_MediaPlayerBuffering) ev.cache = e->u.media_player_buffering.new_cache;
    l->loop->post([owner = l->owner, ev] {
        if (auto self = owner.lock()) self->engine_event(ev);
    });
}

// Also runs on libVLC threads; notices and debug are dropped before any formatting, and only
// errors are scanned for an HTTP status, which stays in link until the next Error state takes it.
void NativePlayer::Impl::on_engine_log(void* data, int level, const libvlc_log_t* context, const char* fmt, va_list ap) {
    if (!engine_level_logged(level)) return;
    const std::string message = format_engine_message(fmt, ap);
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    log_engine_message(level, module ? module : "", message);
    if (level < LIBVLC_ERROR) return;
    if (int status = http_status_of(message.c_str())) static_cast<EngineLink*>(data)->http_status.store(status);
}

// True only when real outputs are wanted and no sound output is found; the warning is logged once
// per process.
bool NativePlayer::Impl::sound_goes_nowhere() {
    if (options.dummy_outputs || options.discard_audio) return false;
    if (has_sound_output(current_sound_places())) return false;
    static std::once_flag told;
    std::call_once(told, [] {
        log::warn(kEngineLogTarget, "no sound device or sound server found: video plays without sound");
    });
    return true;
}

void NativePlayer::Impl::create_player() {
    // --quiet: nothing reaches the terminal before the log callback takes over.
    std::vector<const char*> argv = {"--avcodec-hw=any",      "--network-caching=1500", "--live-caching=1500",
                                     "--http-reconnect",      "--no-video-title-show",  "--sub-text-scale=100",
                                     "--no-xlib",             "--quiet"};
    // Silent means audio is discarded, either by request or because there is nowhere to play it.
    const bool silent = options.discard_audio || sound_goes_nowhere();
    if (options.dummy_outputs) {
        argv.push_back("--vout=dummy");
        argv.push_back("--aout=dummy");
    } else if (silent) {
        argv.push_back("--aout=dummy");  // the player's sink below replaces it; no output is probed
    }
    engine = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (!engine) throw PlayerError("moteur vidéo libVLC indisponible");
    // The log callback and event handlers get &link rather than this: link carries the weak owner
    // and the generation that engine_event compares.
    libvlc_log_set(engine, on_engine_log, &link);
    player = libvlc_media_player_new(engine);
    if (!player) {
        libvlc_release(engine);
        engine = nullptr;
        throw PlayerError("moteur vidéo libVLC indisponible");
    }
    libvlc_video_set_mouse_input(player, false);
    libvlc_video_set_key_input(player, false);
    if (silent) {
        // No-op play and volume callbacks let a silent player decode audio and throw it away
        // without opening a device.
        libvlc_audio_set_callbacks(
            player, [](void*, const void*, unsigned, int64_t) {}, nullptr, nullptr, nullptr, nullptr, nullptr);
        libvlc_audio_set_volume_callback(player, [](void*, float, bool) {});
    }
    // A surface that already exists hands over its X window now; otherwise attach_window does it
    // later.
    if (surface && surface->video_xwindow()) libvlc_media_player_set_xwindow(player, surface->video_xwindow());
    auto* events = libvlc_media_player_event_manager(player);
    for (int type : kEngineEvents) libvlc_event_attach(events, type, on_engine_event, &link);

    // Any earlier ticker is cancelled, so one player never runs two; the new one holds only a weak
    // reference and does nothing once Impl is gone.
    if (cancel_ticker) cancel_ticker();
    cancel_ticker = options.loop->every(options.state_period, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->update_video_size();  // the engine tells no event when the size becomes known
            self->emit_state();
        }
    });
}

// Order matters: the ticker stops first, event handlers are detached before the stop so no
// callback posts for a released player, and the log callback is unset before the engine is
// released; the display inhibition and the surface go last.
void NativePlayer::Impl::teardown() {
    if (cancel_ticker) cancel_ticker();
    cancel_ticker = nullptr;
    if (player) {
        auto* events = libvlc_media_player_event_manager(player);
        for (int type : kEngineEvents) libvlc_event_detach(events, type, on_engine_event, &link);
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        player = nullptr;
    }
    if (engine) {
        libvlc_log_unset(engine);
        libvlc_release(engine);
        engine = nullptr;
    }
    if (awake_held && awake) awake->end();
    awake_held = false;
    surface.reset();
}

void NativePlayer::Impl::engine_event(const EngineEvent& ev) {
    // Events posted under an older generation are discarded.
    if (!player || ev.generation != link.generation.load()) return;  // from an earlier item
    switch (ev.type) {
        case libvlc_MediaPlayerOpening:
            // Opening assumes a full cache, so a Playing event right after maps to Playing until a
            // Buffering event says otherwise.
            cache_full = true;
            state_changed(PlayState::Opening);
            break;
        case libvlc_MediaPlayerBuffering: {
            // Only crossings of 100% matter: 40% then 70% changes nothing, while 70% then 100%
            // returns to Playing; the state is only changed while the engine itself reports
            // Playing.
            const bool full = ev.cache >= 100.0f;
            if (full == cache_full) break;
            cache_full = full;
            if (libvlc_media_player_get_state(player) == libvlc_Playing)
                state_changed(full ? PlayState::Playing : PlayState::Buffering);
            break;
        }
        case libvlc_MediaPlayerPlaying: state_changed(map_engine_state(libvlc_Playing, cache_full)); break;
        case libvlc_MediaPlayerPaused: state_changed(PlayState::Paused); break;
        case libvlc_MediaPlayerStopped: state_changed(PlayState::Stopped); break;
        case libvlc_MediaPlayerEndReached: state_changed(PlayState::Ended); break;
        case libvlc_MediaPlayerEncounteredError: state_changed(PlayState::Error); break;
        case libvlc_MediaPlayerVout: update_video_size(); break;
        default: break;
    }
}

// Every change ends by refreshing the video size, matching the screen-saver inhibition to whether
// the engine is playing, and emitting the state; Error emits the state twice.
void NativePlayer::Impl::state_changed(PlayState state) {
    switch (state) {
        case PlayState::Playing:
            last_error.reset();
            // Track ids are read at each start of play and kept as the numbering base for
            // snapshot.
            audio_ids = usable_ids(read_tracks(libvlc_audio_get_track_description(player)));
            text_ids = usable_ids(read_tracks(libvlc_video_get_spu_description(player)));
            // The audio output only exists while playing: give it what the
            // page asked for meanwhile.
            libvlc_audio_set_volume(player, engine_volume);
            libvlc_audio_set_mute(player, muted ? 1 : 0);
            break;
        case PlayState::Error: {
            std::string text = kPlaybackFailed;
            // exchange(0) takes the status, so it is not appended to a later, unrelated error.
            if (int status = link.http_status.exchange(0)) text += " (HTTP " + std::to_string(status) + ")";
            last_error = text;
            emit_log("error", text);
            emit_end("error", text);
            emit_state();
            break;
        }
        case PlayState::Ended:
            ended = true;
            emit_end("eof", std::nullopt);
            break;
        default: break;
    }
    update_video_size();
    const bool playing = libvlc_media_player_is_playing(player) != 0;
    // Inhibition follows libvlc_media_player_is_playing, not the mapped state: Buffering while the
    // engine plays keeps it held.
    if (playing && !awake_held) {
        awake_held = true;
        if (awake) awake->begin(kAwakeReason);
    } else if (!playing && awake_held) {
        awake_held = false;
        if (awake) awake->end();
    }
    emit_state();
}

// Called from the ticker, the Vout event and every state change; layout runs only when the size
// actually changed.
void NativePlayer::Impl::update_video_size() {
    if (!player) return;
    // libVLC keeps its video output for reuse after a stop: only an item
    // under way reports its own size.
    const auto s = libvlc_media_player_get_state(player);
    if (s != libvlc_Playing && s != libvlc_Paused && s != libvlc_Buffering) return;
    unsigned w = 0, h = 0;
    // A failed query or a zero width keeps the last known size.
    if (libvlc_video_get_size(player, 0, &w, &h) != 0 || w == 0) return;
    if (w != video_w || h != video_h) {
        video_w = w;
        video_h = h;
        layout_video();
    }
}

// Runs on the loop thread and makes at most one surface, never with dummy outputs; its callbacks
// later pass new X windows to the player and send resizes to layout_container.
void NativePlayer::Impl::attach_window(void* window) {
    if (surface || options.dummy_outputs) return;
    surface = make_gtk_video_surface(window);
    if (!surface) return;
    surface->on_video_window = [this](std::uint32_t xid) {
        if (player) libvlc_media_player_set_xwindow(player, xid);
    };
    surface->on_content_resized = [this] { layout_container(); };
    if (player && surface->video_xwindow()) libvlc_media_player_set_xwindow(player, surface->video_xwindow());
    layout_video();
    emit_log("info", "Linux video engine attached (libVLC)");
}

void NativePlayer::Impl::layout_container() {
    if (!surface) return;
    // The layout works with a bottom-left origin in a content of height H: with H 800, frame y 100
    // and h 300, top is 400.
    const double H = surface->content_height();
    const auto c = native_video::layout_container(bounds, H);
    // Back to top-left coordinates for GTK.
    const double top = H - c.frame.y - c.frame.h;
    const int x = static_cast<int>(round_half_away(c.frame.x));
    const int y = static_cast<int>(round_half_away(top));
    std::vector<Rect> cut;
    // Holes are moved into the container's own coordinates, measured from its rounded top-left
    // corner.
    for (const auto& h : holes) cut.push_back(Rect{h.x - x, h.y - y, h.w, h.h});
    surface->place_container(Rect{x, y, static_cast<int>(round_half_away(c.frame.w)),
                                  static_cast<int>(round_half_away(c.frame.h))},
                             c.shown, cut);
}

void NativePlayer::Impl::layout_video() {
    if (surface && bounds.w > 0 && bounds.h > 0) {
        // When layout_video returns nothing, the video is left where it is and only the container
        // is placed.
        if (auto v = native_video::layout_video(resize_mode, bounds.w, bounds.h, video_w, video_h)) {
            const double top = bounds.h - v->frame.y - v->frame.h;
            surface->place_video(Rect{static_cast<int>(v->frame.x), static_cast<int>(round_half_away(top)),
                                      static_cast<int>(v->frame.w), static_cast<int>(v->frame.h)});
            // A null ratio hands the aspect back to the engine's default.
            if (player) libvlc_video_set_aspect_ratio(player, v->aspect_ratio ? v->aspect_ratio->c_str() : nullptr);
        }
    }
    layout_container();
}

// Hides the video view and shows it again on a later loop turn.
void NativePlayer::Impl::blink_video() {
    if (!surface) return;
    surface->set_video_hidden(true);
    options.loop->post([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->surface) self->surface->set_video_hidden(false);
    });
}

// Builds the state object sent with each state event; every call also updates the stall tracking
// kept in last_time_ms and last_time_advance_at.
Json NativePlayer::Impl::snapshot() {
    int engine_state = libvlc_NothingSpecial;
    bool playing = false;
    long long time_ms = 0;
    long long length_ms = 0;
    bool seekable = false;
    libvlc_media_t* media = nullptr;
    if (player) {
        engine_state = libvlc_media_player_get_state(player);
        playing = libvlc_media_player_is_playing(player) != 0;
        time_ms = libvlc_media_player_get_time(player);
        // The media comes back with its own reference, released at the end of this method.
        media = libvlc_media_player_get_media(player);
        if (media) {
            length_ms = libvlc_media_player_get_length(player);
            // When the player does not yet know the length, the media's duration is used.
            if (length_ms <= 0) length_ms = libvlc_media_get_duration(media);
            seekable = libvlc_media_player_is_seekable(player) != 0;
        }
    }
    // Without a player the state is Stopped, so idle is true.
    const PlayState state = player ? map_engine_state(engine_state, cache_full) : PlayState::Stopped;
    const auto now = options.now();
    // With the 1500 ms limit, Buffering at a position unchanged for 2 s reports buffering, while
    // Buffering with a moving position does not.
    if (time_ms != last_time_ms) {
        last_time_ms = time_ms;
        last_time_advance_at = now;
    }
    // Opening always counts as buffering.
    const bool buffering = state == PlayState::Opening ||
                           (state == PlayState::Buffering && now - last_time_advance_at > kStallLimit);

    Json tracks = Json::array();
    Json aid = nullptr, sid = nullptr;
    if (player) {
        const auto audio = read_tracks(libvlc_audio_get_track_description(player));
        const int current_audio = libvlc_audio_get_track(player);
        add_tracks(tracks, aid, audio_ids, audio, current_audio, "audio", "Piste ");
        const auto subs = read_tracks(libvlc_video_get_spu_description(player));
        const int current_sub = libvlc_video_get_spu(player);
        add_tracks(tracks, sid, text_ids, subs, current_sub, "sub", "Sous-titres ");
    }

    // The audio output exists only while an item plays and not every
    // output reports its level, so the level given to it is reported.
    const int volume = player ? engine_volume : 100;

    Json s = Json::object();
    s["instance"] = "main";
    s["playing"] = playing;
    s["paused"] = player && state == PlayState::Paused;
    s["idle"] = !player || state == PlayState::Stopped;
    s["buffering"] = buffering;
    s["timePos"] = time_ms > 0 ? static_cast<double>(time_ms) / 1000.0 : 0.0;
    // Live and non-seekable items report a duration of 0.
    s["duration"] = (seekable && length_ms > 0 && !is_live) ? static_cast<double>(length_ms) / 1000.0 : 0.0;
    s["volume"] = volume;
    s["muted"] = muted;
    s["speed"] = player ? static_cast<double>(libvlc_media_player_get_rate(player)) : 1.0;
    s["mediaTitle"] = title ? Json(*title) : Json();
    s["videoWidth"] = video_w;
    s["videoHeight"] = video_h;
    // Codecs are only read while playing; otherwise both are null.
    s["videoCodec"] = playing ? codec_name(media, libvlc_track_video) : Json();
    s["audioCodec"] = playing ? codec_name(media, libvlc_track_audio) : Json();
    s["fps"] = player ? fps() : 0.0;
    s["bitrate"] = 0;
    s["cacheSecs"] = playing ? kCacheSecs : 0.0;
    s["demuxerCacheDuration"] = playing ? kCacheSecs : 0.0;
    s["hwdecCurrent"] = playing ? Json("auto") : Json();
    s["tracks"] = std::move(tracks);
    s["aid"] = aid;
    s["sid"] = sid;
    s["subVisible"] = subs_enabled;
    s["eof"] = ended;
    s["error"] = last_error ? Json(*last_error) : Json();
    s["url"] = url ? Json(*url) : Json();
    s["droppedFrames"] = 0;
    s["fullscreen"] = false;
    if (media) libvlc_media_release(media);
    return s;
}

// A deprecated call with its warning silenced; non-finite or non-positive rates become 0.
double NativePlayer::Impl::fps() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const double f = libvlc_media_player_get_fps(player);
#pragma GCC diagnostic pop
    return std::isfinite(f) && f > 0 ? f : 0.0;
}

// The description of the first track of the requested type; null without media, without such a
// track or without a description.
Json NativePlayer::Impl::codec_name(libvlc_media_t* media, libvlc_track_type_t type) {
    if (!media) return nullptr;
    libvlc_media_track_t** tracks = nullptr;
    const unsigned n = libvlc_media_tracks_get(media, &tracks);
    Json out = nullptr;
    for (unsigned i = 0; i < n; ++i) {
        if (tracks[i]->i_type == type) {
            if (const char* d = libvlc_media_get_codec_description(type, tracks[i]->i_codec)) out = d;
            break;
        }
    }
    if (tracks) libvlc_media_tracks_release(tracks, n);
    return out;
}

// link.owner can only be set once impl_ owns the Impl.
NativePlayer::NativePlayer(PlayerOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    impl_->link.owner = impl_;
}

NativePlayer::~NativePlayer() {
    // The copy keeps Impl alive inside the task; teardown runs on the loop thread and the
    // destructor waits for it to finish.
    auto impl = impl_;
    impl->options.loop->run_sync([impl] { impl->teardown(); });
}

void NativePlayer::set_callback(void* context, ovp_event_callback callback) {
    std::lock_guard lock(impl_->callback_mutex);
    impl_->callback = callback;
    impl_->callback_ctx = context;
}

void NativePlayer::attach(void* window) {
    // Players with dummy outputs never take a window.
    if (!window || impl_->options.dummy_outputs) return;
    g_object_ref(window);  // kept alive until the queued attach has run
    impl_->options.loop->post([weak = std::weak_ptr<Impl>(impl_), window] {
        if (auto self = weak.lock()) self->attach_window(window);
        g_object_unref(window);
    });
}

Json NativePlayer::handle_call(const std::string& method, const Json& args) { return impl_->handle(method, args); }

// Missing or non-object arguments become {}; the method runs on the loop thread through run_sync,
// and the reply is {"ok": value}, {"error": message}, or {"error":"json"} when it cannot be
// serialised.
std::string NativePlayer::call(const char* method, const char* args_json) {
    const std::string name = method ? method : "";
    Json args = Json::object();
    if (args_json) {
        Json parsed = parse_json_or_discarded(args_json);
        if (parsed.is_object()) args = std::move(parsed);
    }
    Json reply;
    try {
        Json value;
        impl_->options.loop->run_sync([&] { value = impl_->handle(name, args); });
        reply = Json{{"ok", std::move(value)}};
    } catch (const std::exception& e) {
        reply = Json{{"error", e.what()}};
    }
    try {
        return reply.dump();
    } catch (const std::exception&) {
        return R"({"error":"json"})";
    }
}

MainLoop& NativePlayer::loop() { return *impl_->options.loop; }

}  // namespace orvane::native_video
