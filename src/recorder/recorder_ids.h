#pragma once
// New ids of recordings and reminders: random version-4 UUIDs, made the same
// way as playlist ids.
#include <string>

#include "sync/playlist_actions.h"

namespace orvane {

inline std::string new_recording_id() { return new_playlist_id(); }

}  // namespace orvane
