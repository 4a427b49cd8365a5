/*
 * Keeps each profile's favourites in the favorites table. toggle_favorite first checks the adult
 * flag through is_adult_item. It then deletes an existing row, or inserts one at the end of its
 * kind's numbering, tagged with the playlist that playlist_of_item takes from the item id.
 * set_favorite_order rewrites those numbers in a given order. Every call uses cached statements on
 * the caller's connection.
 */
#include "catalogue/favorites.h"

#include <exception>

#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"

namespace orvane {

// For example "pl1::42" gives "pl1"; an id without "::" is its own playlist.
std::string playlist_of_item(const std::string& item_id) {
    auto pos = item_id.find("::");
    return pos == std::string::npos ? item_id : item_id.substr(0, pos);
}

bool is_adult_item(Connection& conn, const std::string& kind, const std::string& item_id) {
    const char* sql = nullptr;
    if (kind == "live") sql = "SELECT is_adult FROM live_channels WHERE id=?1";
    else if (kind == "movie") sql = "SELECT is_adult FROM vod_movies WHERE id=?1";
    else if (kind == "series") sql = "SELECT is_adult FROM vod_series WHERE id=?1";
    if (!sql) return false;
    Statement s = conn.cached(sql);
    s.bind(1, item_id);
    // No row, a NULL flag or a non-integer value all count as not adult.
    return s.step() && s.column_type(0) == ColumnType::Integer && s.int64(0) != 0;
}

bool toggle_favorite(Connection& conn, const Viewer& viewer, const std::string& kind, const std::string& item_id) {
    if (viewer.hide_adult && is_adult_item(conn, kind, item_id)) throw Error(kAdultItemRefusedText);
    std::int64_t count = 0;
    {
        Statement s = conn.cached("SELECT COUNT(*) FROM favorites WHERE profile_id=?3 AND item_id=?1 AND kind=?2");
        s.bind(1, item_id).bind(2, kind).bind(3, viewer.profile_id);
        if (s.step()) count = s.int64(0);
    }
    // An existing row means the item is a favourite now, so the toggle removes it and reports
    // false.
    if (count > 0) {
        Statement s = conn.cached("DELETE FROM favorites WHERE profile_id=?3 AND item_id=?1 AND kind=?2");
        s.bind(1, item_id).bind(2, kind).bind(3, viewer.profile_id);
        s.run();
        return false;
    }
    std::int64_t sort_order = 0;
    try {
        // Appends after the kind's highest number: orders 0, 1 and 4 give 5, and no row gives 1.
        // If this query throws, the new row gets 0.
        Statement s = conn.cached("SELECT COALESCE(MAX(sort_order),0)+1 FROM favorites WHERE profile_id=?2 AND kind=?1");
        s.bind(1, kind).bind(2, viewer.profile_id);
        if (s.step()) sort_order = s.int64(0);
    } catch (const std::exception&) {
        sort_order = 0;
    }
    Statement s = conn.cached(
        "INSERT OR IGNORE INTO favorites(profile_id, item_id, kind, playlist_id, added_at, sort_order) "
        "VALUES(?6,?1,?2,?3,?4,?5)");
    s.bind(1, item_id).bind(2, kind).bind(3, playlist_of_item(item_id)).bind(4, now_unix()).bind(5, sort_order);
    s.bind(6, viewer.profile_id);
    s.run();
    return true;
}

void set_favorite_order(Connection& conn, const std::string& profile_id, const std::string& kind,
                        const std::vector<std::string>& ids) {
    Statement s = conn.cached("UPDATE favorites SET sort_order=?3 WHERE profile_id=?4 AND item_id=?1 AND kind=?2");
    // Resetting before rebinding lets the one cached statement run once per id. Each id gets its
    // index as its number, and an id with no row changes nothing.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        s.reset();
        s.bind(1, ids[i]).bind(2, kind).bind(3, static_cast<std::int64_t>(i)).bind(4, profile_id);
        s.run();
    }
}

}  // namespace orvane
