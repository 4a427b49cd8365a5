/*
 * Builds a playlist's category lists from the database, each with an item count, in stored seq
 * order. Live categories come from one fixed statement. Film and series categories share one
 * statement text with the item table spliced in. Both bind the playlist as ?1, step through
 * read_categories and return CategoryItem values, which the JSON helpers turn into objects with a
 * null parentId when there is no parent.
 */
#include "catalogue/categories.h"

#include <exception>

#include "core/db.h"

namespace orvane {

// With ?2 set, a category is dropped only when it holds an adult channel and no other. Three adult
// channels and nothing else drops it; two adult and one other keeps it with count 1; an empty
// category stays. ?3 makes the count cover catch-up channels only.
const char* const kLiveCategoriesSql =
    "SELECT c.category_id, c.name, c.parent_id,\n"
    "(SELECT COUNT(*) FROM live_channels lc WHERE lc.playlist_id=c.playlist_id AND lc.category_id=c.category_id "
    "AND (?2=0 OR lc.is_adult=0) AND (?3=0 OR lc.tv_archive=1)) AS cnt\n"
    "FROM live_categories c WHERE c.playlist_id=?1\n"
    "AND (?2=0\n"
    "OR NOT EXISTS (SELECT 1 FROM live_channels a WHERE a.playlist_id=c.playlist_id AND a.category_id=c.category_id "
    "AND a.is_adult=1)\n"
    "OR EXISTS (SELECT 1 FROM live_channels n WHERE n.playlist_id=c.playlist_id AND n.category_id=c.category_id "
    "AND n.is_adult=0))\n"
    "ORDER BY c.seq";

namespace {

std::string vod_categories_sql_of(const std::string& table) {
    // The spaces around the table name let it sit between FROM and the alias in the text below.
    const std::string t = " " + table + " ";
    // The count prefers the total_items saved for page 1 of the unsearched 'added' listing of the
    // category, and counts item rows only when no such page is stored.
    return "SELECT c.category_id, c.name, c.parent_id,\n"
           "COALESCE((SELECT sp.total_items FROM stalker_pages sp WHERE sp.playlist_id=c.playlist_id AND "
           "sp.kind=c.kind AND sp.category_id=c.category_id AND sp.sort='added' AND sp.search='' AND sp.page=1),\n"
           "(SELECT COUNT(*) FROM" + t + "v WHERE v.playlist_id=c.playlist_id AND v.category_id=c.category_id AND "
           "(?3=0 OR v.is_adult=0)))\n"
           "FROM vod_categories c WHERE c.playlist_id=?1 AND c.kind=?2\n"
           "AND (?3=0\n"
           "OR NOT EXISTS (SELECT 1 FROM" + t + "a WHERE a.playlist_id=c.playlist_id AND "
           "a.category_id=c.category_id AND a.is_adult=1)\n"
           "OR EXISTS (SELECT 1 FROM" + t + "n WHERE n.playlist_id=c.playlist_id AND n.category_id=c.category_id "
           "AND n.is_adult=0))\n"
           "ORDER BY c.seq";
}

std::vector<CategoryItem> read_categories(Statement& s) {
    std::vector<CategoryItem> out;
    try {
        while (s.step()) {
            // Only rows whose four columns have these types are read, so text and int64 are never
            // called on a column of another type.
            if (s.column_type(0) != ColumnType::Text || s.column_type(1) != ColumnType::Text ||
                (s.column_type(2) != ColumnType::Text && s.column_type(2) != ColumnType::Null) ||
                s.column_type(3) != ColumnType::Integer)
                continue;  // an unreadable row is skipped
            out.push_back({s.text(0), s.text(1), s.opt_text(2), s.int64(3)});
        }
    } catch (const std::exception&) {
        // A failure while stepping ends the list with what was read.
    }
    return out;
}

}  // namespace

std::string vod_categories_sql(const std::string& kind) {
    return vod_categories_sql_of(kind == "series" ? "vod_series" : "vod_movies");
}

Json category_item_to_json(const CategoryItem& i) {
    Json out = Json::object();
    out["categoryId"] = i.category_id;
    out["name"] = i.name;
    out["parentId"] = i.parent_id ? Json(*i.parent_id) : Json(nullptr);
    out["count"] = i.count;
    return out;
}

Json category_items_to_json(const std::vector<CategoryItem>& items) {
    Json out = Json::array();
    for (const auto& i : items) out.push_back(category_item_to_json(i));
    return out;
}

std::vector<CategoryItem> live_categories(Connection& conn, const std::string& playlist_id, bool hide_adult,
                                          bool archive_only) {
    Statement s = conn.cached(kLiveCategoriesSql);
    s.bind(1, playlist_id).bind(2, hide_adult ? 1 : 0).bind(3, archive_only ? 1 : 0);
    auto items = read_categories(s);
    // Here count covers only archive channels, so a category without any reads 0 and is removed.
    if (archive_only) std::erase_if(items, [](const CategoryItem& i) { return i.count <= 0; });
    return items;
}

std::vector<CategoryItem> vod_categories(Connection& conn, const std::string& playlist_id, const std::string& kind,
                                         bool hide_adult) {
    Statement s = conn.cached(vod_categories_sql(kind));
    s.bind(1, playlist_id).bind(2, kind).bind(3, hide_adult ? 1 : 0);
    return read_categories(s);
}

}  // namespace orvane
