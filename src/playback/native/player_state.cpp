/*
 * Turns the engine's raw state into the page's PlayState, and engine track names into the page's
 * track objects. Track names are split into a title and a bracketed language, and player_track
 * wraps the result with fixed values for the fields the engine does not supply here.
 */
#include "playback/native/player_state.h"

#include <vlc/vlc.h>

namespace orvane::native_video {

PlayState map_engine_state(int s, bool cache_full) {
    switch (s) {
        case libvlc_Opening: return PlayState::Opening;
        case libvlc_Buffering: return PlayState::Buffering;
        // The engine saying Playing while the cache is not yet full is shown as Buffering.
        case libvlc_Playing: return cache_full ? PlayState::Playing : PlayState::Buffering;
        case libvlc_Paused: return PlayState::Paused;
        case libvlc_Ended: return PlayState::Ended;
        case libvlc_Error: return PlayState::Error;
        case libvlc_NothingSpecial:
        case libvlc_Stopped:
        // Idle, stopped and any unknown value all map to Stopped.
        default: return PlayState::Stopped;
    }
}

namespace {
// Strips spaces and hyphens from both ends only; text made only of them gives the empty string.
std::string trim_blanks_and_hyphens(const std::string& s) {
    const auto first = s.find_first_not_of(" -");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" -");
    return s.substr(first, last - first + 1);
}
}  // namespace

// Only the first [ and the next ] count, and text after ] is dropped: "Main - [English]" gives
// title "Main" and lang "English", "[fr]" gives no title and lang "fr", and a name without a
// closed pair stays whole as the title with no lang.
TrackTitle split_track_name(const std::string& name) {
    TrackTitle out{name, std::nullopt};
    const auto open = name.find('[');
    if (open == std::string::npos) return out;
    const auto close = name.find(']', open + 1);
    if (close == std::string::npos) return out;
    out.lang = trim_blanks_and_hyphens(name.substr(open + 1, close - open - 1));
    const auto title = trim_blanks_and_hyphens(name.substr(0, open));
    out.title = title.empty() ? std::nullopt : std::optional<std::string>(title);
    return out;
}

// codec, default, forced and external are always null or false here, whatever the engine reports.
Json player_track(int id, const char* type, const std::string& name, bool selected) {
    const auto t = split_track_name(name);
    Json j = Json::object();
    j["id"] = id;
    j["type"] = type;
    j["title"] = t.title ? Json(*t.title) : Json(nullptr);
    j["lang"] = t.lang ? Json(*t.lang) : Json(nullptr);
    j["codec"] = nullptr;
    j["default"] = false;
    j["forced"] = false;
    j["selected"] = selected;
    j["external"] = false;
    return j;
}

}  // namespace orvane::native_video
