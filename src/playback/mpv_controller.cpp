// The mpv instance controller: lookups, the request path and the stop
// sequence, and the commands' work on one instance.
#include "playback/mpv_controller.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/private_files.h"
#include "core/utf8.h"
#include "settings/settings.h"

namespace orvane {
namespace {

// The exact text the header gives for a missing instance.
std::string not_running(const std::string& name) { return "player '" + name + "' is not running"; }

// JSON has no NaN or infinity, so such readings go out as null instead of a number.
Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }


// The shortest decimal that reads back as the same number, never in
// exponent form; whole numbers without a point.
std::string plain_number(double value) {
    // The fixed form of the largest double needs 309 digits plus a sign, well within this buffer;
    // on a failure the six-decimal to_string form is used.
    char buf[512];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(value);
    return std::string(buf, end);
}

}  // namespace

// Copies the cached state field by field under the page's camelCase keys; optional texts and track
// ids become null when absent.
Json mpv_player_state_to_json(const std::string& instance, const MpvPlayerState& s) {
    Json tracks = Json::array();
    for (const auto& t : s.tracks) {
        Json j = Json::object();
        j["id"] = t.id;
        j["type"] = t.type;
        j["title"] = json_or_null(t.title);
        j["lang"] = json_or_null(t.lang);
        j["codec"] = json_or_null(t.codec);
        j["default"] = t.is_default;
        j["forced"] = t.forced;
        j["selected"] = t.selected;
        j["external"] = t.external;
        tracks.push_back(std::move(j));
    }
    Json j = Json::object();
    j["instance"] = instance;
    j["playing"] = s.playing;
    j["paused"] = s.paused;
    j["idle"] = s.idle;
    j["buffering"] = s.buffering;
    j["timePos"] = finite_or_null(s.time_pos);
    j["duration"] = finite_or_null(s.duration);
    j["volume"] = finite_or_null(s.volume);
    j["muted"] = s.muted;
    j["speed"] = finite_or_null(s.speed);
    j["mediaTitle"] = json_or_null(s.media_title);
    j["videoWidth"] = s.video_width;
    j["videoHeight"] = s.video_height;
    j["videoCodec"] = json_or_null(s.video_codec);
    j["audioCodec"] = json_or_null(s.audio_codec);
    j["fps"] = finite_or_null(s.fps);
    j["bitrate"] = finite_or_null(s.bitrate);
    j["cacheSecs"] = finite_or_null(s.cache_secs);
    j["demuxerCacheDuration"] = finite_or_null(s.demuxer_cache_duration);
    j["hwdecCurrent"] = json_or_null(s.hwdec_current);
    j["tracks"] = std::move(tracks);
    j["aid"] = json_or_null(s.aid);
    j["sid"] = json_or_null(s.sid);
    j["subVisible"] = s.sub_visible;
    j["eof"] = s.eof;
    j["error"] = json_or_null(s.error);
    j["url"] = json_or_null(s.url);
    j["droppedFrames"] = s.dropped_frames;
    j["fullscreen"] = s.fullscreen;
    return j;
}

void install_mpv_controller(AppState& state) {
    // Creates the controller once; later calls keep the existing one and every instance it holds.
    if (!state.mpv) state.mpv = std::make_shared<MpvController>(state.mpv_path, state.data_dir / "mpv.log");
}

std::shared_ptr<MpvInstance> find_mpv_instance(MpvController& controller, const std::string& name) {
    // The map lock covers only the lookup; the returned pointer keeps the instance alive even if a
    // stop removes it from the map meanwhile.
    std::lock_guard lock(controller.mutex);
    const auto it = controller.instances.find(name);
    if (it == controller.instances.end()) throw Error(not_running(name));
    return it->second;
}

Json mpv_request(MpvController& controller, const std::string& name, Json command) {
    const auto instance = find_mpv_instance(controller, name);
    // Blocks until this command's reply arrives or the controller's timeout expires.
    Json reply = mpv_send_await(*instance, Json{{"command", std::move(command)}}, true, controller.reply_timeout);
    if (reply.is_object()) {
        // Only a string "error" other than "success" fails; a reply without data, or one that is
        // not an object, yields null.
        if (const auto e = reply.find("error"); e != reply.end() && e->is_string() && *e != "success")
            throw Error("mpv: " + e->get<std::string>());
        if (const auto d = reply.find("data"); d != reply.end()) return *d;
    }
    return nullptr;
}

void stop_player_instance(MpvController& controller, const std::string& name) {
    std::shared_ptr<MpvInstance> instance;
    {
        std::lock_guard lock(controller.mutex);
        const auto it = controller.instances.find(name);
        // Removing the entry under the lock first makes every later lookup fail at once, and a
        // second stop of the same name returns here doing nothing.
        if (it == controller.instances.end()) return;
        instance = std::move(it->second);
        controller.instances.erase(it);
    }
    try {
        // The quit is sent without awaiting a reply, since the player may close its socket before
        // answering.
        mpv_send_await(*instance, Json{{"command", Json::array({"quit"})}}, false);
    } catch (const std::exception&) {
        // Already gone: the kill below settles it.
    }
    // The grace runs with no lock held, so other instances stay usable while this one exits.
    std::this_thread::sleep_for(kMpvQuitGrace);
    std::lock_guard lock(instance->child_mutex);
    // Moving the child out leaves none behind, so a later running check through a pointer still
    // held elsewhere reports false; the kill after a clean quit and the reaping wait both swallow
    // failures.
    if (auto child = std::move(instance->child)) {
        try {
            child->kill();
            child->wait();
        } catch (const std::exception&) {
        }
    }
}

void stop_all_players(MpvController& controller) {
    std::vector<std::string> names;
    {
        // Names are copied under the lock and stopped after it is released, because each stop
        // takes the same non-recursive map lock.
        std::lock_guard lock(controller.mutex);
        for (const auto& [name, instance] : controller.instances) names.push_back(name);
    }
    for (const auto& name : names) stop_player_instance(controller, name);
}

bool mpv_player_is_running(MpvController& controller, const std::string& name) {
    std::shared_ptr<MpvInstance> instance;
    {
        std::lock_guard lock(controller.mutex);
        const auto it = controller.instances.find(name);
        if (it == controller.instances.end()) return false;
        instance = it->second;
    }
    // The child lock is taken only after the map lock is released, so a slow check here never
    // blocks lookups.
    std::lock_guard lock(instance->child_mutex);
    try {
        return instance->child && instance->child->running();
    } catch (const std::exception&) {
        return false;
    }
}

Json mpv_player_state(MpvController& controller, const std::string& name) {
    MpvPlayerState copy;
    {
        std::lock_guard lock(controller.mutex);
        const auto it = controller.instances.find(name);
        if (it == controller.instances.end()) return nullptr;
        // The state lock nests inside the map lock; the copy is converted after both are released.
        std::lock_guard state_lock(it->second->state_mutex);
        copy = it->second->state;
    }
    return mpv_player_state_to_json(name, copy);
}

// ---- launching ----

MpvLaunchRequest mpv_launch_request_from_value(const Json& v) {
    if (!v.is_object()) throw Error("invalid type: expected struct LaunchRequest");
    MpvLaunchRequest r;
    // A present key must hold a string; null is rejected here, unlike opt_text, which reads a null
    // as absent.
    auto text = [&](const char* key, std::string& out) {
        if (const auto it = v.find(key); it != v.end()) {
            if (!it->is_string()) throw Error(std::string("invalid type for ") + key + ", expected a string");
            out = it->get<std::string>();
        }
    };
    auto opt_text = [&](const char* key, std::optional<std::string>& out) {
        if (const auto it = v.find(key); it != v.end() && !it->is_null()) {
            if (!it->is_string()) throw Error(std::string("invalid type for ") + key + ", expected a string");
            out = it->get<std::string>();
        }
    };
    auto flag = [&](const char* key, bool& out) {
        if (const auto it = v.find(key); it != v.end()) {
            if (!it->is_boolean()) throw Error(std::string("invalid type for ") + key + ", expected a boolean");
            out = it->get<bool>();
        }
    };
    text("instance", r.instance);
    flag("detached", r.detached);
    flag("stable", r.stable);
    text("title", r.title);
    opt_text("userAgent", r.user_agent);
    opt_text("referer", r.referer);
    // Every element of headers must be a string; one bad element fails the whole request, and
    // absent headers leave the list empty.
    if (const auto it = v.find("headers"); it != v.end()) {
        if (!it->is_array()) throw Error("invalid type for headers, expected a sequence");
        for (const auto& h : *it) {
            if (!h.is_string()) throw Error("invalid type for headers, expected a string");
            r.headers.push_back(h.get<std::string>());
        }
    }
    opt_text("geometry", r.geometry);
    return r;
}

MpvLaunchOptions mpv_launch_options(const MpvLaunchRequest& r, const Settings& settings) {
    MpvLaunchOptions o;
    o.instance = r.instance;
    // An empty title falls back to the fixed window name.
    o.title = r.title.empty() ? "Orvane Player" : r.title;
    o.user_agent = r.user_agent;
    o.referer = r.referer;
    o.headers = r.headers;
    o.geometry = r.geometry;
    o.detached = r.detached;
    o.stable = r.stable;
    // Only the instance named "pip" follows the picture-in-picture setting; all others use the
    // detached one.
    o.on_top = r.instance == "pip" ? settings.pip_always_on_top : settings.detached_always_on_top;
    o.frameless = settings.detached_frameless;
    return o;
}

void launch_mpv_instance(MpvController&, const MpvLaunchOptions&, const Settings&) {
    throw Error("Lecteur mpv non disponible sur cette plateforme");
}

// ---- player commands ----

std::string mpv_load_options(const std::optional<std::string>& title, const std::optional<double>& start) {
    std::string options;
    // mpv's %N% prefix gives the title's byte length so commas or equals signs inside it are not
    // read as separators; a title "A,B" gives "force-media-title=%3%A,B".
    if (title) options = "force-media-title=%" + std::to_string(title->size()) + "%" + *title;
    // A start of 0 or below is left out; 12.5 after a title appends ",start=12.5".
    if (start && *start > 0) {
        if (!options.empty()) options += ",";
        options += "start=" + plain_number(*start);
    }
    return options;
}

void mpv_player_load(MpvController& controller, const std::string& name, const std::string& url,
                     const std::optional<std::string>& title, const std::optional<double>& start) {
    const std::string options = mpv_load_options(title, start);
    {
        const auto instance = find_mpv_instance(controller, name);
        // The cached state is reset before the command goes out, so the page sees the new address
        // with no old position or error; the lock ends before any request.
        std::lock_guard lock(instance->state_mutex);
        instance->state.url = url;
        instance->state.error.reset();
        instance->state.eof = false;
        instance->state.time_pos = 0;
        instance->state.duration = 0;
    }
    Json command = Json::array({"loadfile", url, "replace"});
    if (!options.empty()) {
        // With options, loadfile takes an index argument before them; -1 fills that slot.
        command.push_back(-1);
        command.push_back(options);
    }
    // A failing load throws here, so the unpause below is never sent.
    mpv_request(controller, name, std::move(command));
    // A paused player plays the new address.
    mpv_request(controller, name, Json::array({"set_property", "pause", false}));
}

namespace {

// Rust-like quoting of an environment value: invalid bytes as \xNN.
std::string quoted_lossy(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = next_utf8(text, i);
        // A malformed sequence is written byte by byte in upper-case hex, so the byte 0xFF becomes
        // \xFF.
        if (!step.valid) {
            for (std::size_t k = 0; k < step.length; ++k) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const auto b = static_cast<unsigned char>(text[i + k]);
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
        } else if (text[i] == '"' || text[i] == '\\') {
            out += '\\';
            out += text[i];
        } else {
            out.append(text.substr(i, step.length));
        }
        i += step.length;
    }
    return out + "\"";
}

}  // namespace

std::string mpv_player_screenshot(MpvController& controller, const std::string& name) {
    // The folder rests on USERPROFILE; an unset or non-UTF-8 value fails before anything is
    // created.
    const char* base = std::getenv("USERPROFILE");
    if (!base) throw Error("environment variable not found");
    if (!is_valid_utf8(base)) throw Error("environment variable was not valid unicode: " + quoted_lossy(base));
    const std::filesystem::path folder = std::filesystem::path(base) / "Pictures" / "Orvane Player";
    // A non-zero error code from creating the folder chain is reported with its system message and
    // number.
    if (auto ec = create_private_dirs(folder))
        throw Error(ec.message() + " (os error " + std::to_string(ec.value()) + ")");

    const std::time_t now = static_cast<std::time_t>(now_unix());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // The local stamp, as year-month-day then hour-minute-second, names the capture to the second.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string file = (folder / ("capture-" + std::string(stamp) + ".png")).string();
    // The "video" flag asks mpv for the bare video frame, without subtitles or on-screen display.
    mpv_request(controller, name, Json::array({"screenshot-to-file", file, "video"}));
    // The returned path is the file name made lossy UTF-8 for the page.
    return utf8_lossy(file);
}

}  // namespace orvane
