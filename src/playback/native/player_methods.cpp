// The player's methods, as the page calls them through the bridge.
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "playback/native/load_request.h"
#include "playback/native/native_player_impl.h"

namespace orvane::native_video {
namespace {

// Arguments are read by key; a missing key or another JSON type is absent.
std::optional<double> arg_number(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}
std::optional<bool> arg_bool(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}
std::optional<std::string> arg_text(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
// Integers pass through, with unsigned values above LLONG_MAX capped to it; other numbers are
// truncated toward zero, so 3.7 gives 3 and -2.9 gives -2.
std::optional<long long> arg_integer(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
            return LLONG_MAX;
        return it->get<long long>();
    }
    const double d = std::trunc(it->get<double>());
    // NaN is the only value unequal to itself, and it becomes 0.
    if (!(d == d)) return 0;
    // Values at or past ±9.2e18, near the long long limits, saturate before the cast: 1e19 gives
    // LLONG_MAX.
    if (d >= 9.2e18) return LLONG_MAX;
    if (d <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(d);
}

}  // namespace

// Creates the engine on first use, stops the current item, opens args.url with the request
// options, starts it, then lays out the video and sends the new state.
void NativePlayer::Impl::load(const Json& args) {
    if (!player) create_player();
    link.generation.fetch_add(1);  // reports of the previous item are stale from here
    link.http_status.store(0);
    // A new item starts with its cache counted as full, so a playing engine maps to Playing until
    // a buffering report says otherwise.
    cache_full = true;
    // The returned reference is released at once; it only tells whether an item is set, so an
    // empty player is not stopped.
    if (libvlc_media_t* current = libvlc_media_player_get_media(player)) {
        libvlc_media_release(current);
        libvlc_media_player_stop(player);
    }
    const auto address = arg_text(args, "url");
    // The previous item is already stopped here, so a rejected address leaves nothing playing
    // while url and title keep their earlier values.
    if (!address || !is_valid_address(*address)) throw PlayerError("adresse invalide");
    libvlc_media_t* media = libvlc_media_new_location(engine, address->c_str());
    if (!media) throw PlayerError("adresse invalide");

    // Runs only when a different address replaces a loaded one; a first load or a reload of the
    // same address skips it.
    if (url && *url != *address) blink_video();
    url = *address;
    title = arg_text(args, "title");
    is_live = arg_bool(args, "live").value_or(false);
    last_error.reset();
    ended = false;
    audio_ids.clear();
    text_ids.clear();
    video_w = video_h = 0;

    LoadArgs request{arg_text(args, "userAgent"), arg_text(args, "referer"), arg_number(args, "startSecs"),
                     is_live};
    for (const auto& option : media_options(request)) libvlc_media_add_option(media, option.c_str());
    // Headers the engine cannot send are only logged, joined as "a, b".
    const auto unsent = unsent_header_names(args.contains("headers") ? args["headers"] : Json());
    if (!unsent.empty()) {
        std::string names;
        for (const auto& n : unsent) names += (names.empty() ? "" : ", ") + n;
        emit_log("info", "headers non transmis par libVLC : " + names);
    }

    libvlc_media_player_set_media(player, media);
    libvlc_media_release(media);
    libvlc_media_player_play(player);
    // A mute chosen earlier, even before the engine existed, carries over to the new item.
    if (muted) libvlc_audio_set_mute(player, 1);

    subs_enabled = true;
    // Shows the container again after a stop hid it.
    bounds.visible = true;
    layout_video();
    emit_log("info", "load " + short_address(*address));
    emit_state();
}

void NativePlayer::Impl::stop() {
    if (player) libvlc_media_player_stop(player);
    // The flag ensures end() runs once per hold.
    if (awake_held) {
        awake_held = false;
        if (awake) awake->end();
    }
    blink_video();
    bounds.visible = false;
    layout_container();
    url.reset();
    title.reset();
    video_w = video_h = 0;
    audio_ids.clear();
    text_ids.clear();
    emit_state();
}

// position is in seconds, and relative adds the current time. With a known length the target stays
// between 0 and 500 ms before the end, so for a 60 s item a seek to 75 s lands at 59 500 ms.
void NativePlayer::Impl::seek(const Json& args) {
    if (!player) return;
    double target = arg_number(args, "position").value_or(0) * 1000.0;
    if (arg_bool(args, "relative").value_or(false)) target += static_cast<double>(libvlc_media_player_get_time(player));
    long long length = 0;
    if (libvlc_media_t* media = libvlc_media_player_get_media(player)) {
        length = libvlc_media_player_get_length(player);
        if (length <= 0) length = libvlc_media_get_duration(media);
        libvlc_media_release(media);
    }
    if (length >= 1) {
        target = std::min(std::max(target, 0.0), static_cast<double>(length - 500));
    } else {
        target = std::max(target, 0.0);
    }
    // A 32-bit count of milliseconds, as the engine's time objects take it.
    const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // With a length under 500 ms the upper bound above is negative, and this clamp yields 0.
    libvlc_media_player_set_time(player, static_cast<std::int32_t>(std::min(std::max(target, 0.0), limit)));
}

// Clamps to 0..100 and truncates: -5 gives 0, 150 gives 100, 37.9 gives 37. While muted, or before
// the engine exists, the value is only stored and is applied on unmute.
void NativePlayer::Impl::set_volume(const Json& args) {
    double v = arg_number(args, "volume").value_or(100);
    if (v <= 0) v = 0;
    if (v > 100) v = 100;
    volume_before_mute = static_cast<int>(v);
    if (!muted && player) {
        engine_volume = volume_before_mute;
        libvlc_audio_set_volume(player, engine_volume);
    }
}

void NativePlayer::Impl::set_mute(const Json& args) {
    muted = arg_bool(args, "muted").value_or(false);
    if (!player) return;
    if (muted) {
        // Remembers the level in force so that unmuting restores it; a set_volume made while muted
        // overwrites it.
        volume_before_mute = engine_volume;
        libvlc_audio_set_mute(player, 1);
    } else {
        libvlc_audio_set_mute(player, 0);
        engine_volume = volume_before_mute;
        libvlc_audio_set_volume(player, engine_volume);
    }
}

// id is 1-based into the track lists, so id 2 selects the engine's second listed track. Any kind
// other than "audio" means subtitles, and a missing id turns subtitles off but leaves audio
// unchanged.
void NativePlayer::Impl::select_track(const Json& args) {
    if (!player) return;
    const bool audio = arg_text(args, "kind") == std::optional<std::string>("audio");
    const auto& list = audio ? audio_ids : text_ids;
    if (const auto id = arg_integer(args, "id")) {
        if (*id < 1 || *id > static_cast<long long>(list.size()))
            throw PlayerError("piste " + std::to_string(*id) + " introuvable");
        const int engine_id = list[static_cast<std::size_t>(*id - 1)];
        if (audio) {
            libvlc_audio_set_track(player, engine_id);
        } else {
            libvlc_video_set_spu(player, engine_id);
            subs_enabled = true;
        }
    } else if (!audio) {
        subs_enabled = false;
        libvlc_video_set_spu(player, -1);
    }
}

void NativePlayer::Impl::set_bounds(const Json& args) {
    bounds.x = arg_number(args, "x").value_or(0);
    bounds.y = arg_number(args, "y").value_or(0);
    bounds.w = arg_number(args, "w").value_or(0);
    bounds.h = arg_number(args, "h").value_or(0);
    bounds.visible = arg_bool(args, "visible").value_or(true);
    holes.clear();
    // Each hole is rounded by round_half_away; holes that are not objects, or whose width or
    // height is 0 or less, are dropped.
    if (auto it = args.find("holes"); it != args.end() && it->is_array()) {
        for (const auto& h : *it) {
            if (!h.is_object()) continue;
            auto whole = [&](const char* k) {
                return static_cast<int>(round_half_away(arg_number(h, k).value_or(0)));
            };
            Rect r{whole("x"), whole("y"), whole("w"), whole("h")};
            if (r.w > 0 && r.h > 0) holes.push_back(r);
        }
    }
    layout_video();
}

// Methods that have no value to return answer null; unknown names throw.
Json NativePlayer::Impl::handle(const std::string& m, const Json& args) {
    if (m == "load") {
        load(args);
    } else if (m == "play") {
        if (player && !libvlc_media_player_is_playing(player)) libvlc_media_player_play(player);
    } else if (m == "pause") {
        if (player) libvlc_media_player_set_pause(player, 1);
    } else if (m == "toggle_pause") {
        if (player) {
            if (libvlc_media_player_is_playing(player)) {
                libvlc_media_player_set_pause(player, 1);
            } else {
                libvlc_media_player_play(player);
            }
        }
    } else if (m == "stop") {
        stop();
    } else if (m == "seek") {
        seek(args);
    } else if (m == "set_volume") {
        set_volume(args);
    } else if (m == "set_mute") {
        set_mute(args);
    } else if (m == "set_speed") {
        if (player) {
            // Speed is clamped to 0.25..4, so 0.1 gives 0.25 and 8 gives 4.
            double speed = arg_number(args, "speed").value_or(1);
            if (speed <= 0.25) speed = 0.25;
            if (speed > 4) speed = 4;
            libvlc_media_player_set_rate(player, static_cast<float>(speed));
        }
    } else if (m == "select_track") {
        select_track(args);
    } else if (m == "set_resize_mode") {
        resize_mode = arg_text(args, "mode").value_or("fit");
        layout_video();
    } else if (m == "set_bounds") {
        set_bounds(args);
    } else if (m == "get_state") {
        return snapshot();
    } else if (m == "install_update") {
        throw PlayerError("Sur Linux, les mises à jour s'installent en téléchargeant le nouveau paquet.");
    } else if (m == "recognize_speech") {
        return Json{{"text", nullptr}};
    } else if (m == "device_id") {
        return Json{{"id", nullptr}, {"name", nullptr}};
    } else {
        throw PlayerError("commande inconnue : " + m);
    }
    return nullptr;
}

}  // namespace orvane::native_video
