#pragma once
// The state shape the page gets from every player back end, and the parts of
// building it that need no engine: the state numbering and track titles.
#include <optional>
#include <string>

#include "core/json.h"

namespace orvane::native_video {

// The page-facing state numbering of the player.
enum class PlayState { Stopped = 0, Opening = 1, Buffering = 2, Ended = 3, Error = 4, Playing = 5, Paused = 6 };

// libVLC numbers its states differently (libvlc_state_t); this maps one of
// them onto ours. "buffering" is derived from the engine's buffering events:
// a playing engine whose cache is not full counts as buffering.
PlayState map_engine_state(int libvlc_state, bool cache_full);

struct TrackTitle {
    std::optional<std::string> title;
    std::optional<std::string> lang;
};

// "Français - [fre]" gives the title Français and the lang fre; "[eng]" a
// null title and the lang eng; a name without brackets is the title alone.
TrackTitle split_track_name(const std::string& name);

// One PlayerTrack entry.
Json player_track(int id, const char* type, const std::string& name, bool selected);

}  // namespace orvane::native_video
