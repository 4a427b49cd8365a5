#include "jobs/add_playlist.h"

#include <memory>
#include <optional>

#include "core/app_state.h"
#include "core/clock.h"
#include "jobs/refresh.h"

namespace orvane {

Playlist add_playlist(AppState& state, const AddPlaylistRequest& req, const ImportRunOptions& options) {
    Playlist playlist = insert_playlist(*state.db, req);

    // Marked before the reply, so a refresh asked right after it cannot
    // start a second import of the new playlist.
    auto guard = std::make_shared<std::optional<RefreshGuard>>(try_mark_refreshing(state, playlist.id));
    spawn_task(state, [&state, guard, playlist, options] {
        const auto started = mono_now();
        bool imported = true;
        try {
            run_playlist_import(started, false, state, playlist, options);
        } catch (const std::exception&) {
            imported = false;  // stored in the row and reported by the run
        }
        if (imported) refresh_guide_after_import(state, started, false, playlist.id, true);
        guard->reset();
    });
    return playlist;
}

}  // namespace orvane
