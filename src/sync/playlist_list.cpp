// Listing the playlists with their counts, as the active profile sees them.
#include "core/app_state.h"
#include "core/db.h"
#include "profiles/profiles.h"
#include "sync/playlist_actions.h"

namespace orvane {
namespace {

std::int64_t count_rows(Connection& conn, const char* sql, const std::string& playlist_id) {
    try {
        auto stmt = conn.cached(sql);
        stmt.bind(1, playlist_id);
        return stmt.step() ? stmt.int64(0) : 0;
    } catch (const std::exception&) {
        return 0;  // a count that cannot be read shows as 0
    }
}

}  // namespace

Json list_playlists(AppState& state) {
    // The profile is read from a settings copy before the database lock.
    const std::string profile_id = current_profile_id(state);
    Json out = Json::array();
    auto conn = state.db->lock();
    auto stmt = conn->cached("SELECT * FROM playlists ORDER BY sort_order, added_at");
    std::vector<Playlist> playlists = collect_playlists(stmt);
    for (Playlist& p : playlists) {
        p.live_count = count_rows(*conn, "SELECT COUNT(*) FROM live_channels WHERE playlist_id=?1", p.id);
        p.movie_count = count_rows(*conn, "SELECT COUNT(*) FROM vod_movies WHERE playlist_id=?1", p.id);
        p.series_count = count_rows(*conn, "SELECT COUNT(*) FROM vod_series WHERE playlist_id=?1", p.id);
        load_hidden_categories(*conn, profile_id, p.id, p.prefs);
        out.push_back(playlist_to_value(p));
    }
    return out;
}

}  // namespace orvane
