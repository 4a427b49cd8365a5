#pragma once
// The import run of one playlist: the provider's importer, the outcome in
// the playlist row, the search index rebuild, the guide mapping, and the progress and
// "playlist:updated" events. Every import goes through it.
#include <chrono>
#include <functional>
#include <string>

#include "core/clock.h"
#include "providers/m3u/m3u.h"
#include "providers/stalker/stalker.h"
#include "providers/xtream/xtream.h"

namespace orvane {

struct AppState;
struct Playlist;

// What tests replace: the importers' limits and the pacers' sleeps.
struct ImportRunOptions {
    XtreamImportOptions xtream;
    M3uImportOptions m3u;
    StalkerImportOptions stalker;
    std::function<void(std::chrono::nanoseconds)> index_sleeper;
};

// Blocking: runs on a task of the runtime; the index rebuild runs on a
// thread of its own. Throws the error that ended the run, already stored in
// the row and reported to the page (callers drop it).
void run_playlist_import(MonoClock::time_point started, bool wait_while_playing, AppState& state,
                         const Playlist& playlist, const ImportRunOptions& options = {});

// The guide refresh that follows an import. Its outcome is ignored: the
// guide records its own failures.
void refresh_guide_after_import(AppState& state, MonoClock::time_point started, bool wait_while_playing,
                                const std::string& playlist_id, bool force);

}  // namespace orvane
