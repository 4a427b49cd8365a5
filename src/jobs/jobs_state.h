#pragma once
// The jobs area's own state: which playlists are importing or refreshing
// their guide, and whether the background import runs.
#include <atomic>

#include "core/guarded_set.h"

namespace orvane {

struct AppState;

struct JobsState {
    GuardedSet refreshing;      // playlists with an import running
    GuardedSet epg_refreshing;  // playlists with a guide refresh running
    std::atomic<bool> import_running{false};
    // The guide steps around imports (mapping, guide refresh): switched on by
    // the start-up step of the program; tools and tests run imports alone.
    std::atomic<bool> guide_steps{false};
};

JobsState& jobs_state(AppState& state);

}  // namespace orvane
