/*
 * Turns a JSON request into a paged live-channel list. channel_query_from_value checks the request
 * and fills in defaults. live_channel_sql loads the playlist and builds two statements over one
 * parameter list: a count and a page of row ids. query_live_channels runs both, reads each row by
 * rowid with the viewer's favourite flag, and reorders the page by the list stored under
 * channel_order_key. Hidden channels and custom orders are JSON arrays of ids in the kv table;
 * parse_id_list and read_id_list treat anything malformed as no list.
 */
#include "catalogue/channel_query.h"

#include <algorithm>
#include <exception>

#include "catalogue/fold_name.h"
#include "catalogue/lookup_errors.h"
#include "core/db.h"
#include "core/error.h"
#include "core/kv.h"
#include "profiles/profiles.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

namespace {

// Page sizes are clamped into 1..5000, so a limit of 0 reads one row and 100000 reads 5000.
constexpr std::int64_t kMaxPage = 5000;

// Stored lists are short; the page reads them fresh on every call.
constexpr const char* kChannelByRowid =
    "SELECT lc.*, (f.item_id IS NOT NULL) AS favorite FROM live_channels lc LEFT JOIN favorites f "
    "ON f.item_id=lc.id AND f.kind='live' AND f.profile_id=@@P WHERE lc.rowid=?1";

// A key holding JSON null counts as absent, so its default applies.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string read_text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    // An absent key gives an empty text, not an error.
    if (!v) return {};
    if (!v->is_string()) throw Error(std::string("invalid type for `") + key + "`: expected a string");
    return v->get<std::string>();
}

std::optional<std::string> read_opt_text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw Error(std::string("invalid type for `") + key + "`: expected a string");
    return v->get<std::string>();
}

bool read_bool(const Json& object, const char* key, bool fallback) {
    const Json* v = member(object, key);
    if (!v) return fallback;
    if (!v->is_boolean()) throw Error(std::string("invalid type for `") + key + "`: expected a boolean");
    return v->get<bool>();
}

std::int64_t read_int(const Json& object, const char* key, std::int64_t fallback) {
    const Json* v = member(object, key);
    if (!v) return fallback;
    // Integers above INT64_MAX arrive unsigned and are refused. A fraction such as 2.5 is neither
    // kind of integer and fails the type check below.
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw Error(std::string("invalid value for `") + key + "`: out of range");
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    if (!v->is_number_integer()) throw Error(std::string("invalid type for `") + key + "`: expected i64");
    return v->get<std::int64_t>();
}

// Blank after trimming Unicode white space, as fold_name trims it.
bool is_blank(const std::string& text) { return fold_name(text).empty(); }

}  // namespace

ChannelQuery channel_query_from_value(const Json& value) {
    if (!value.is_object()) throw Error("invalid type: expected an object");
    ChannelQuery q;
    q.playlist_id = read_text(value, "playlistId");
    q.category_id = read_opt_text(value, "categoryId");
    q.favorites = read_bool(value, "favorites", false);
    q.recent = read_bool(value, "recent", false);
    q.search = read_opt_text(value, "search");
    q.offset = read_int(value, "offset", 0);
    q.limit = read_int(value, "limit", 500);
    q.with_epg = read_bool(value, "withEpg", true);
    q.include_hidden = read_bool(value, "includeHidden", false);
    q.archive_only = read_bool(value, "archiveOnly", false);
    q.sort = read_opt_text(value, "sort");
    return q;
}

// One element that is not text rejects the whole array: ["a",1] gives none, while [] gives an
// empty list.
std::optional<std::vector<std::string>> parse_id_list(const std::string& text) {
    Json v = parse_json_or_discarded(text);
    if (v.is_discarded() || !v.is_array()) return std::nullopt;
    std::vector<std::string> ids;
    ids.reserve(v.size());
    for (const auto& e : v) {
        if (!e.is_string()) return std::nullopt;
        ids.push_back(e.get<std::string>());
    }
    return ids;
}

std::vector<std::string> read_id_list(Connection& conn, const std::string& key) {
    // Any failure while reading or parsing the kv value yields an empty list, so a damaged entry
    // hides nothing.
    try {
        if (auto stored = kv_get(conn, key)) {
            if (auto ids = parse_id_list(*stored)) return std::move(*ids);
        }
    } catch (const std::exception&) {
    }
    return {};
}

std::string hidden_channels_key(const std::string& profile_id, const std::string& playlist_id) {
    return profile_kv_key(profile_id, "hidden_channels:" + playlist_id);
}

std::string channel_order_key(const std::string& profile_id, const std::string& playlist_id,
                              const std::optional<std::string>& category_id, bool favorites) {
    // Favourite orders are scoped to the profile. Category orders and the all-channels order
    // (category "*") carry no profile id, so every profile reads the same one.
    if (favorites) return profile_kv_key(profile_id, "order:fav:" + playlist_id);
    return "order:" + playlist_id + ":" + (category_id ? *category_id : std::string("*"));
}

bool channel_order_compare(const ChannelPositions& positions, const LiveChannel& a, const LiveChannel& b) {
    auto key = [&](const LiveChannel& c) -> std::int64_t {
        auto it = positions.find(c.id);
        // Unlisted channels share the lowest key and listed ones rank by position. With stored
        // [b,a], the page [a,c,b] gets keys 100000, -100000 and 0, and sorts to c, b, a.
        return it == positions.end() ? -100000 : it->second * 100000;
    };
    return key(a) < key(b);
}

void apply_channel_order(const ChannelPositions& positions, std::vector<LiveChannel>& page) {
    if (positions.empty()) return;
    // The stable sort keeps the query order among unlisted channels, which compare equal. Only
    // rows within this page move, never rows across pages.
    std::stable_sort(page.begin(), page.end(), [&](const LiveChannel& a, const LiveChannel& b) {
        return channel_order_compare(positions, a, b);
    });
}

ChannelSql live_channel_sql(Connection& conn, const Viewer& viewer, const ChannelQuery& q,
                            const ChannelListSettings& settings) {
    Playlist playlist;
    {
        Statement s = conn.cached("SELECT * FROM playlists WHERE id=?1");
        s.bind(1, q.playlist_id);
        // A missing playlist throws here, before any list statement is built.
        if (!s.step()) throw NoRowError("Query returned no rows");
        playlist = playlist_from_row(s);
    }
    // The viewer's hidden categories are loaded into playlist.prefs before hidden_live_groups is
    // read below.
    load_hidden_categories(conn, viewer.profile_id, q.playlist_id, playlist.prefs);

    ChannelSql sql;
    std::vector<std::string>& params = sql.params;
    params.push_back(q.playlist_id);
    // Each value is appended and named by its position after the playlist's ?1, so a category and
    // then a search become ?2 and ?3.
    auto param = [&](std::string value) {
        params.push_back(std::move(value));
        return "?" + std::to_string(params.size());
    };

    // The favourites key is unique per item, so a left join of the
    // favourites never adds or drops a row: the count and the page choose
    // their rows without it (the flag is read with each row), and the
    // favourites list starts from the profile's favourites.
    std::string rows_from = "FROM live_channels lc";
    // In SQLite, CROSS JOIN fixes the favourites table as the outer loop of the join.
    if (q.favorites)
        rows_from = "FROM favorites f CROSS JOIN live_channels lc ON f.item_id=lc.id AND f.kind='live' AND "
                    "f.profile_id=@@P";
    std::vector<std::string> conditions{"lc.playlist_id=?1"};
    if (q.category_id) conditions.push_back("lc.category_id=" + param(*q.category_id));
    if (q.favorites) conditions.push_back("f.item_id IS NOT NULL");
    if (q.recent) rows_from += " JOIN history h ON h.item_id=lc.id AND h.kind='live' AND h.profile_id=@@P";
    // A search that folds to nothing adds no condition; otherwise the folded text may match
    // anywhere in name_folded.
    if (q.search && !is_blank(*q.search))
        conditions.push_back("lc.name_folded LIKE " + param("%" + fold_name(*q.search) + "%"));
    if (viewer.hide_adult) conditions.push_back("lc.is_adult=0");
    if (q.archive_only) conditions.push_back("lc.tv_archive=1");
    // Leaves out any channel whose raw name contains "+1" anywhere.
    if (settings.hide_plus_one_channels) conditions.push_back("lc.name NOT LIKE '%+1%'");
    std::string hidden_ids;  // the placeholders of the hidden channels' ids
    if (!q.include_hidden) {
        std::vector<std::string> hidden = read_id_list(conn, hidden_channels_key(viewer.profile_id, q.playlist_id));
        // Each hidden id gets its own placeholder, joined by commas for the IN lists below.
        for (std::size_t i = 0; i < hidden.size(); ++i) {
            if (i) hidden_ids += ",";
            hidden_ids += param(hidden[i]);
        }
        for (const auto& category : playlist.prefs.hidden_live_groups)
            conditions.push_back("COALESCE(lc.category_id,'') <> " + param(category));
    }
    // where_of rebuilds the same WHERE with a different first term, for the subtracted count.
    auto where_of = [&](const std::string& first) {
        std::string where = " WHERE " + first;
        for (std::size_t i = 1; i < conditions.size(); ++i) where += " AND " + conditions[i];
        return where;
    };
    std::string where = where_of(conditions.front());
    // The @@P markers in the joins are filled with the viewer's profile.
    rows_from = scope_sql_to_profile(rows_from, viewer.profile_id);
    sql.count = "SELECT COUNT(*) " + rows_from + where;
    if (!hidden_ids.empty()) {
        // Testing every row of the playlist against the hidden list costs a
        // lookup per row; the count instead takes away the few hidden rows,
        // found by id ("+" keeps the planner on the id index). NOT IN also
        // leaves out a row without an id.
        sql.count = "SELECT (" + sql.count + ") - (SELECT COUNT(*) " + rows_from + where_of("+lc.playlist_id=?1") +
                    " AND (lc.id IN (" + hidden_ids + ") OR lc.id IS NULL))";
        where += " AND lc.id NOT IN (" + hidden_ids + ")";
    }

    std::string order;
    if (q.recent)
        order = " ORDER BY h.watched_at DESC";
    else if (q.favorites)
        order = " ORDER BY f.sort_order, f.added_at";
    else if (q.sort && *q.sort == "name_asc")
        order = " ORDER BY replace(replace(lc.name_folded, '   ', ' '), '  ', ' ') ASC, lc.seq";
    else if (q.sort && *q.sort == "name_desc")
        order = " ORDER BY replace(replace(lc.name_folded, '   ', ' '), '  ', ' ') DESC, lc.seq";
    else
        order = " ORDER BY lc.seq";
    const std::int64_t limit = std::clamp<std::int64_t>(q.limit, 1, kMaxPage);
    // A negative offset reads from the start.
    const std::int64_t offset = std::max<std::int64_t>(q.offset, 0);
    // The page is chosen over row ids first, so skipping deep into the list
    // walks an index only; the rows of the page are then read one by one.
    sql.page_ids = "SELECT lc.rowid " + rows_from + where + order + " LIMIT " + std::to_string(limit) + " OFFSET " +
                   std::to_string(offset);
    return sql;
}

ChannelPage query_live_channels(Connection& conn, const Viewer& viewer, const ChannelQuery& q,
                                const ChannelListSettings& settings) {
    const ChannelSql sql = live_channel_sql(conn, viewer, q, settings);
    // The count and the page share one parameter list, bound as ?1..?n in order.
    auto bind_all = [&](Statement& s) {
        for (std::size_t i = 0; i < sql.params.size(); ++i) s.bind(static_cast<int>(i + 1), sql.params[i]);
    };

    ChannelPage page;
    page.offset = q.offset;
    {
        Statement count = conn.cached(sql.count);
        bind_all(count);
        // With no result row the total stays 0.
        if (count.step()) page.total = count.int64(0);
    }

    std::vector<std::int64_t> rowids;
    {
        Statement ids = conn.cached(sql.page_ids);
        bind_all(ids);
        try {
            while (ids.step()) rowids.push_back(ids.int64(0));
        } catch (const std::exception&) {
            // A failure while stepping ends the page with what was read.
        }
    }
    if (!rowids.empty()) {
        // Each rowid is read with this profile's favourite flag, keeping the page's order.
        Statement row = conn.cached(scope_sql_to_profile(kChannelByRowid, viewer.profile_id));
        for (std::int64_t rowid : rowids) {
            try {
                row.reset();
                row.bind(1, rowid);
                if (row.step()) page.items.push_back(live_channel_from_row(row));
            } catch (const std::exception&) {
                // A row that does not map is left out; the total still counts it.
            }
        }
    }

    // Any failure while reading or parsing the stored order means the page is not reordered.
    if (auto stored = [&]() -> std::optional<std::vector<std::string>> {
            try {
                auto text = kv_get(conn, channel_order_key(viewer.profile_id, q.playlist_id, q.category_id, q.favorites));
                if (!text) return std::nullopt;
                return parse_id_list(*text);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }()) {
        ChannelPositions positions;
        // A stored id's index becomes its position; a duplicated id keeps its last index.
        for (std::size_t i = 0; i < stored->size(); ++i) positions[(*stored)[i]] = static_cast<std::int64_t>(i);
        apply_channel_order(positions, page.items);
    }
    return page;
}

std::optional<LiveChannel> find_live_channel(Connection& conn, const Viewer& viewer, const std::string& id) {
    Statement s = conn.cached(scope_sql_to_profile(
        "SELECT lc.*, (f.item_id IS NOT NULL) AS favorite FROM live_channels lc LEFT JOIN favorites f ON "
        "f.item_id=lc.id AND f.kind='live' AND f.profile_id=@@P WHERE lc.id=?1",
        viewer.profile_id));
    s.bind(1, id);
    // No matching row gives none rather than an error.
    if (!s.step()) return std::nullopt;
    return live_channel_from_row(s);
}

}  // namespace orvane
