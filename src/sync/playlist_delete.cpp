// Deleting a playlist with what the system keeps for it.
#include "core/app_state.h"
#include "core/db.h"
#include "sync/playlist_actions.h"

namespace orvane {

void delete_playlist(AppState& state, const std::string& id) {
    // One lock for all statements: nobody sees the playlist half removed.
    auto conn = state.db->lock();
    {
        auto st = conn->cached("DELETE FROM playlists WHERE id=?1");  // dependent rows cascade
        st.bind(1, id);
        st.run();
    }
    {
        auto st = conn->cached("DELETE FROM search_index WHERE playlist_id=?1");
        st.bind(1, id);
        st.run();
    }
    try {
        // An exact suffix test: ids may come from backup files, and LIKE
        // would read "%" and "_" in them as wildcards (and ignore case).
        auto st = conn->cached(
            "DELETE FROM kv WHERE length(key) >= length(?1) AND substr(key, 1 + length(key) - length(?1)) = ?1");
        st.bind(1, ":" + id);
        st.run();
    } catch (const std::exception&) {
        // Stray entries are harmless; the playlist itself is gone.
    }
}

}  // namespace orvane
