#pragma once
// Adding a playlist from the page: the stored row, then its first import.
#include "jobs/import_run.h"
#include "sync/playlist_actions.h"

namespace orvane {

struct AppState;

// Stores the playlist, marks it as refreshing and starts its first import
// (then its guide refresh) on the runtime; answers the stored row.
Playlist add_playlist(AppState& state, const AddPlaylistRequest& req, const ImportRunOptions& options = {});

}  // namespace orvane
