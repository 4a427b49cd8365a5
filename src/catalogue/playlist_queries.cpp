// The stored playlists: rows of `playlists` and the per-profile hidden lists.
#include "catalogue/playlist_queries.h"

#include "core/db.h"
#include "core/error.h"
#include "core/kv.h"
#include "profiles/profiles.h"

namespace orvane {
namespace {

std::optional<std::string> opt_text_col(const Statement& row, int col) { return row.opt_text(col); }

// Column positions of "SELECT * FROM playlists" (table order of the schema).
enum Col {
    kId, kName, kKind, kServerUrl, kUsername, kPassword, kM3uUrl, kM3uPath, kEpgUrl, kMac,
    kUserAgent, kAddedAt, kUpdatedAt, kLastError, kSortOrder, kPrefsJson, kRemoteId
};

}  // namespace

// The live, movie and series counts are not read from the row and stay 0. A NULL id, name, kind or
// added_at throws Error, while a NULL optional text column becomes none.
Playlist playlist_from_row(const Statement& row) {
    Playlist p;
    // Unreadable preferences are not an error: the missing-key values apply.
    try {
        p.prefs = parse_playlist_prefs(row.text(kPrefsJson));
    } catch (const std::exception&) {
        p.prefs = PlaylistPrefs::missing_keys();
    }
    // A stored empty format is treated like a missing one and becomes "auto".
    if (p.prefs.xtream_live_format.empty()) p.prefs.xtream_live_format = "auto";
    auto required_text = [&](int col, const char* name) {
        if (row.is_null(col)) throw Error(std::string("column ") + name + " is null");
        return row.text(col);
    };
    p.id = required_text(kId, "id");
    p.name = required_text(kName, "name");
    p.kind = required_text(kKind, "kind");
    p.server_url = opt_text_col(row, kServerUrl);
    p.username = opt_text_col(row, kUsername);
    p.password = opt_text_col(row, kPassword);
    p.m3u_url = opt_text_col(row, kM3uUrl);
    p.m3u_path = opt_text_col(row, kM3uPath);
    p.epg_url = opt_text_col(row, kEpgUrl);
    p.mac_address = opt_text_col(row, kMac);
    p.user_agent = opt_text_col(row, kUserAgent);
    if (row.is_null(kAddedAt)) throw Error("column added_at is null");
    p.added_at = row.int64(kAddedAt);
    p.updated_at = row.opt_int64(kUpdatedAt);
    p.last_error = opt_text_col(row, kLastError);
    p.sort_order = row.int64(kSortOrder);
    // remote_id is read only when the result has that many columns, so a row with fewer columns
    // maps with remote_id left as none.
    if (row.column_count() > kRemoteId) p.remote_id = opt_text_col(row, kRemoteId);
    return p;
}

std::vector<Playlist> collect_playlists(Statement& stmt) {
    std::vector<Playlist> out;
    // The outer try ends the loop on a stepping error. The inner one drops only the row whose
    // mapping threw, so one bad row does not lose the rows after it.
    try {
        while (stmt.step()) {
            try {
                out.push_back(playlist_from_row(stmt));
            } catch (const std::exception&) {
                // A row that does not map is left out.
            }
        }
    } catch (const std::exception&) {
        // A stepping error ends the list with the rows collected so far.
    }
    return out;
}

Playlist load_playlist(DbHandle& db, const std::string& id) {
    auto conn = db.lock();
    // The guard returned by db.lock() lives until return, so the row is also mapped while the lock
    // is held.
    auto stmt = conn->cached("SELECT * FROM playlists WHERE id=?1");
    stmt.bind(1, id);
    if (!stmt.step()) throw Error("playlist not found");
    return playlist_from_row(stmt);
}

void set_xtream_api_flag(DbHandle& db, const std::string& playlist_id, bool flag) {
    auto conn = db.lock();
    // COALESCE starts from an empty object when prefs_json is NULL. json(?2) turns the bound text
    // "true" or "false" into a JSON boolean rather than a string. json_set changes only that key
    // and leaves the other stored preferences as they were.
    auto stmt = conn->cached(
        "UPDATE playlists SET prefs_json=json_set(COALESCE(prefs_json,'{}'), '$.xtreamApi', json(?2)) WHERE id=?1");
    stmt.bind(1, playlist_id).bind(2, flag ? "true" : "false");
    stmt.run();
}

void load_hidden_categories(Connection& conn, const std::string& profile_id,
                            const std::string& playlist_id, PlaylistPrefs& prefs) {
    // The "main" profile, and any id that fails is_valid_profile_id, keep the playlist's own
    // hidden lists untouched.
    if (profile_id == "main" || !is_valid_profile_id(profile_id)) return;
    HiddenCategories hidden;
    try {
        if (auto stored = kv_get(conn, hidden_categories_key(profile_id, playlist_id))) {
            hidden = parse_hidden_categories(*stored);
        }
    } catch (const std::exception&) {
        hidden = HiddenCategories{};  // the profile then sees no hidden categories
    }
    // Past the early return all three lists are always replaced. With no stored entry they become
    // empty, so the profile does not inherit the playlist's own hidden lists.
    prefs.hidden_live_groups = std::move(hidden.live);
    prefs.hidden_movie_categories = std::move(hidden.movie);
    prefs.hidden_series_categories = std::move(hidden.series);
}

}  // namespace orvane
