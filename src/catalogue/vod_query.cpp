/*
 * Turns a request for a page of films or series into SQL and runs it. vod_query_from_value reads
 * the JSON request into a VodQuery. vod_page_sql builds one list of conditions through
 * vod_where_clause and picks an order: the stored portal list's positions when a VodListKey is
 * given, otherwise vod_order_by. From these it makes a count statement and a page statement that
 * share one parameter list. query_vod_page binds that list to both, skips the count when the
 * portal's total is supplied, and converts each row to JSON by kind.
 */
#include "catalogue/vod_query.h"

#include <algorithm>

#include "catalogue/fold_name.h"
#include "catalogue/vod_records.h"
#include "core/db.h"
#include "core/error.h"
#include "profiles/profiles.h"

namespace orvane {

namespace {

// Treats an absent key and an explicit JSON null alike, so every reader below falls back to its
// default in both cases.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Absent or null gives nullopt; any other non-string value, such as a number or a boolean, throws
// an Error naming the key.
std::optional<std::string> read_opt_text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw Error(std::string("invalid type for `") + key + "`: expected a string");
    return v->get<std::string>();
}

// Accepts only integer JSON numbers; any other type throws. Unsigned values are checked first
// because one above INT64_MAX, such as 9223372036854775808, would not fit an i64. Negative values
// arrive as signed integers and pass.
std::int64_t read_int(const Json& object, const char* key, std::int64_t fallback) {
    const Json* v = member(object, key);
    if (!v) return fallback;
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw Error(std::string("invalid value for `") + key + "`: out of range for i64");
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    if (!v->is_number_integer()) throw Error(std::string("invalid type for `") + key + "`: expected i64");
    return v->get<std::int64_t>();
}

// Any kind other than Series maps to vod_movies.
const char* table_of(VodKind kind) { return kind == VodKind::Series ? "vod_series" : "vod_movies"; }

}  // namespace

// Reads only these seven keys. An absent or null playlistId becomes the empty string, sort falls
// back to added_desc, offset to 0 and limit to 60. Neither limit nor offset is bounded here;
// vod_page_sql clamps them.
VodQuery vod_query_from_value(const Json& value) {
    if (!value.is_object()) throw Error("invalid type: expected an object");
    VodQuery q;
    q.playlist_id = read_opt_text(value, "playlistId").value_or("");
    q.category_id = read_opt_text(value, "categoryId");
    // favorites stays false when absent or null; a present value must be a real boolean, so 1 or
    // "true" throws.
    if (const Json* v = member(value, "favorites")) {
        if (!v->is_boolean()) throw Error("invalid type for `favorites`: expected a boolean");
        q.favorites = v->get<bool>();
    }
    q.search = read_opt_text(value, "search");
    q.sort = read_opt_text(value, "sort").value_or("added_desc");
    q.offset = read_int(value, "offset", 0);
    q.limit = read_int(value, "limit", 60);
    return q;
}

// For example, a limit of 0 or -5 gives 1, and 5000 gives 2000.
std::int64_t vod_page_limit(const VodQuery& q) { return std::clamp<std::int64_t>(q.limit, 1, 2000); }

// Assumes params already holds the playlist id as its first entry, since the first condition and
// the list join both refer to ?1.
VodWhere vod_where_clause(const std::string& t, const VodQuery& q, const std::optional<VodListKey>& key,
                          bool hide_adult, std::vector<std::string>& params) {
    // Appends a value and returns its 1-based placeholder: with only the playlist id stored, the
    // first call yields ?2.
    auto param = [&](std::string value) {
        params.push_back(std::move(value));
        return "?" + std::to_string(params.size());
    };
    VodWhere w;
    w.conditions.push_back(t + ".playlist_id=?1");
    // With a list key, the join alone selects the items, so the query's category and search are
    // not applied. Params become [playlist, kind, category, sort, search], bound as ?1 to ?5.
    if (key) {
        std::string kind = param(key->kind), category = param(key->category), sort = param(key->sort),
                    search = param(key->search);
        w.join = "JOIN stalker_list_items li ON li.item_id=" + t + ".id AND li.playlist_id=?1 AND li.kind=" + kind +
                 " AND li.category_id=" + category + " AND li.sort=" + sort + " AND li.search=" + search + " ";
    } else {
        if (q.category_id) w.conditions.push_back(t + ".category_id=" + param(*q.category_id));
        if (q.search) {
            // Matches against name_folded using the folded search. A search that folds to nothing
            // adds no condition, so the unfiltered list comes back.
            std::string folded = fold_name(*q.search);
            if (!folded.empty()) w.conditions.push_back(t + ".name_folded LIKE " + param("%" + folded + "%"));
        }
    }
    // Refers to the alias f, which vod_page_sql joins in both the count and the page.
    if (q.favorites) w.conditions.push_back("f.item_id IS NOT NULL");
    if (hide_adult) w.conditions.push_back(t + ".is_adult=0");
    return w;
}

std::string vod_order_by(const std::string& sort, VodKind kind) {
    const std::string t = table_of(kind);
    // Any sort text not listed here, added_desc included, falls through to the newest-first
    // default of its kind; seq breaks ties.
    if (sort == "name_asc") return t + ".name_folded ASC";
    if (sort == "name_desc") return t + ".name_folded DESC";
    if (sort == "year_desc") return t + ".year DESC NULLS LAST, " + t + ".seq";
    if (sort == "added_asc") return t + ".seq ASC";
    if (sort == "rating_desc") return t + ".rating DESC NULLS LAST, " + t + ".seq";
    if (kind == VodKind::Series) return "vod_series.last_modified DESC NULLS LAST, vod_series.seq DESC";
    return "vod_movies.added DESC NULLS LAST, vod_movies.seq DESC";
}

std::string stalker_list_order_by(const std::string& sort, const std::string& table) {
    // A portal list is stored only as far as pages were asked for, so an
    // order that reverses or re-sorts it would page over that prefix alone
    // and repeat titles from one page to the next. Every sort is therefore
    // answered in the portal's own order of the list (by name for the name
    // sorts, newest first for the others).
    (void)sort;
    (void)table;
    return "li.position";
}

VodSql vod_page_sql(const Viewer& viewer, VodKind kind, const VodQuery& q, const std::optional<VodListKey>& key) {
    const std::string t = table_of(kind);
    VodSql sql;
    // Pushed before vod_where_clause is called so the playlist id is bound as ?1.
    sql.params.push_back(q.playlist_id);
    VodWhere w = vod_where_clause(t, q, key, viewer.hide_adult, sql.params);
    std::string conditions;
    // Never empty, since the playlist condition is always the first entry.
    for (std::size_t i = 0; i < w.conditions.size(); ++i) {
        if (i) conditions += " AND ";
        conditions += w.conditions[i];
    }
    // Favourites and history are keyed by item, so their left joins never add
    // or drop a row: the count leaves them out, or starts from the profile's
    // favourites when only those are listed.
    const char* kind_word = kind == VodKind::Movie ? "movie" : "series";
    // Both this text and the page text contain @@P and are passed through scope_sql_to_profile
    // with the viewer's profile id.
    sql.count = scope_sql_to_profile(
        "SELECT COUNT(*) FROM " +
            (q.favorites ? "favorites f CROSS JOIN " + t + " ON f.item_id=" + t + ".id AND f.kind='" + kind_word +
                               "' AND f.profile_id=@@P "
                         : t + " ") +
            w.join.value_or("") + "WHERE " + conditions,
        viewer.profile_id);
    std::string from = "FROM " + t + " " + w.join.value_or("");
    // Only films join history, so only the film page selects progress and finished; progress is
    // NULL when the stored duration is not positive.
    if (kind == VodKind::Movie)
        from += "LEFT JOIN favorites f ON f.item_id=vod_movies.id AND f.kind='movie' AND f.profile_id=@@P "
                "LEFT JOIN history h ON h.item_id=vod_movies.id AND h.kind='movie' AND h.profile_id=@@P WHERE ";
    else
        from += "LEFT JOIN favorites f ON f.item_id=vod_series.id AND f.kind='series' AND f.profile_id=@@P WHERE ";
    from = scope_sql_to_profile(from + conditions, viewer.profile_id);
    const std::string select =
        kind == VodKind::Movie
            ? "SELECT vod_movies.*, (f.item_id IS NOT NULL) AS favorite, CASE WHEN h.duration_secs>0 THEN "
              "h.position_secs/h.duration_secs ELSE NULL END AS progress, h.finished AS finished "
            : "SELECT vod_series.*, (f.item_id IS NOT NULL) AS favorite ";
    const std::string order = key ? stalker_list_order_by(q.sort, t) : vod_order_by(q.sort, kind);
    // A negative offset becomes 0: offset -10 with limit 0 ends the statement in LIMIT 1 OFFSET 0.
    sql.page = select + from + " ORDER BY " + order + " LIMIT " + std::to_string(vod_page_limit(q)) + " OFFSET " +
               std::to_string(std::max<std::int64_t>(q.offset, 0));
    return sql;
}

VodListPage query_vod_page(Connection& conn, const Viewer& viewer, VodKind kind, const VodQuery& q,
                       const std::optional<VodListKey>& key, std::optional<std::int64_t> portal_total) {
    const VodSql sql = vod_page_sql(viewer, kind, q, key);
    // Both statements share one parameter list, bound to positions 1 upward in the order it was
    // built.
    auto bind_all = [&](Statement& s) {
        for (std::size_t i = 0; i < sql.params.size(); ++i) s.bind(static_cast<int>(i + 1), sql.params[i]);
    };
    VodListPage page;
    // A supplied portal total is used as it is, and the count statement is never run.
    if (portal_total) {
        page.total = *portal_total;
    } else {
        Statement count = conn.cached(sql.count);
        bind_all(count);
        // If the count yields no row, the total stays 0.
        if (count.step()) page.total = count.int64(0);
    }
    Statement rows = conn.cached(sql.page);
    bind_all(rows);
    while (rows.step()) {
        page.items.push_back(kind == VodKind::Movie ? movie_to_json(movie_from_row(rows))
                                                    : series_to_json(series_from_row(rows)));
    }
    return page;
}

}  // namespace orvane
