// The on-demand film and series lists of a portal: pages fetched when a
// query needs them, kept in `stalker_pages` and `stalker_list_items`, and
// their titles as rows of `vod_movies` and `vod_series`.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>

#include "catalogue/fold_name.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/kv.h"
#include "core/text.h"
#include "providers/stalker/limited_tasks.h"
#include "providers/stalker/stalker.h"
#include "catalogue/channel_names.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {
namespace {

// At most four page requests are in flight at once in fill_stalker_pages.
constexpr std::size_t kPageRequestsAtOnce = 4;

// The order of the keys is their priority: the first key for which portal_text yields a value
// wins.
std::optional<std::string> first_text(const Json& item, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (auto v = portal_text(item, key)) return v;
    return std::nullopt;
}

// A finite number is accepted as is. A string must parse in full: "7.5" gives 7.5, while "7.5 ", "
// 7.5", "" and non-finite values such as "inf" give nothing. The leading-space check is needed
// because strtod would skip the space itself.
std::optional<double> read_rating(const Json& item) {
    auto it = item.find("rating_imdb");
    if (it == item.end()) return std::nullopt;
    if (it->is_number()) {
        const double v = it->get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (!it->is_string()) return std::nullopt;
    const std::string& s = it->get_ref<const std::string&>();
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "%Y-%m-%d %H:%M:%S" in UTC.
std::optional<std::int64_t> read_added(const std::optional<std::string>& text) {
    if (!text || text->size() != 19) return std::nullopt;
    const std::string& s = *text;
    auto digits = [&](std::size_t from, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
    auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
         se = digits(17, 2);
    if (!y || !mo || !d || !h || !mi || !se) return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
    if (*mo < 1 || *mo > 12 || *d < 1 || *d > kDays[*mo - 1] + (*mo == 2 && leap ? 1 : 0) || *h > 23 || *mi > 59 ||
        *se > 59)
        return std::nullopt;
    // timegm reads the fields as UTC whatever the local zone is. The value-initialised tm leaves
    // every other field at zero.
    std::tm tm{};
    tm.tm_year = *y - 1900;
    tm.tm_mon = *mo - 1;
    tm.tm_mday = *d;
    tm.tm_hour = *h;
    tm.tm_min = *mi;
    tm.tm_sec = *se;
    return static_cast<std::int64_t>(timegm(&tm));
}

// Only present fields are written, so with none the result is "{}". The upserts merge it into
// stored extra_json with json_patch, so absent keys keep their old values.
std::string extra_text(const VodItem& item) {
    Json o = Json::object();
    if (item.cast) o["cast"] = *item.cast;
    if (item.director) o["director"] = *item.director;
    if (item.original_name) o["original_name"] = *item.original_name;
    if (item.trailer) o["trailer"] = *item.trailer;
    return o.dump();
}

// Rounds up for positive a and gives 0 otherwise. For example 25 items at 14 per page gives 2.
// Callers clamp b to at least 1.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// Name, folded name, stream URL and seq are always overwritten, with seq holding the list
// position. The other columns use COALESCE, so a null from a sparse page keeps the stored value.
const char* kMovieUpsert =
    "INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, category_id, poster, rating, year, added, "
    "plot, stream_url, tmdb_id, extra_json, seq) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15) "
    "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, "
    "stream_url=excluded.stream_url, seq=excluded.seq, "
    "category_id=COALESCE(excluded.category_id, category_id), poster=COALESCE(excluded.poster, poster), "
    "rating=COALESCE(excluded.rating, rating), year=COALESCE(excluded.year, year), "
    "added=COALESCE(excluded.added, added), plot=COALESCE(excluded.plot, plot), "
    "tmdb_id=COALESCE(excluded.tmdb_id, tmdb_id), "
    "extra_json=json_patch(COALESCE(extra_json, '{}'), excluded.extra_json)";

// is_adult is 0 only on insert and never updated. Slot ?11 receives the item's added time as
// last_modified.
const char* kSeriesUpsert =
    "INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, category_id, cover, rating, year, plot, "
    "last_modified, is_adult, cast, director, tmdb_id, extra_json, seq) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,0,?12,?13,?14,?15,?16) "
    "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, seq=excluded.seq, "
    "category_id=COALESCE(excluded.category_id, category_id), cover=COALESCE(excluded.cover, cover), "
    "rating=COALESCE(excluded.rating, rating), year=COALESCE(excluded.year, year), "
    "plot=COALESCE(excluded.plot, plot), last_modified=COALESCE(excluded.last_modified, last_modified), "
    "cast=COALESCE(excluded.cast, vod_series.cast), director=COALESCE(excluded.director, director), "
    "tmdb_id=COALESCE(excluded.tmdb_id, tmdb_id), "
    "extra_json=json_patch(COALESCE(extra_json, '{}'), excluded.extra_json)";

// Binds an explicit NULL when there is no rating, so that COALESCE keeps the stored one.
void bind_rating(Statement& s, int index, const std::optional<double>& v) {
    if (v) s.bind(index, *v);
    else s.bind(index, nullptr);
}

}  // namespace

// Normalises a key. A missing or empty category becomes "*", and a missing search becomes "".
// "name_asc" and "name_desc" both map to "name", which drops the direction, and every other sort
// maps to "added".
StalkerListKey stalker_list_key(const std::string& kind, const std::optional<std::string>& category,
                                const std::optional<std::string>& sort, const std::optional<std::string>& search) {
    StalkerListKey key;
    key.kind = kind;
    key.category = category && !category->empty() ? *category : "*";
    key.sort = sort && (*sort == "name_asc" || *sort == "name_desc") ? "name" : "added";
    key.search = search ? std::string(trim_unicode(*search)) : std::string();
    return key;
}

// After trimming, the first four characters must all be digits: "1234abc" gives "1234", while "99"
// gives nothing.
std::optional<std::string> year_prefix(std::string_view text) {
    text = trim_unicode(text);
    if (text.size() < 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    return std::string(text.substr(0, 4));
}

// Items without an id are dropped. A missing name or cmd becomes an empty string, and a tmdb_id of
// "0" or "-1" is treated as absent.
std::optional<VodItem> read_vod_item(const Json& value) {
    auto id = portal_text(value, "id");
    if (!id) return std::nullopt;
    VodItem item;
    item.id = *id;
    item.name = portal_text(value, "name").value_or("");
    item.cmd = portal_text(value, "cmd").value_or("");
    item.poster = first_text(value, {"screenshot_uri", "poster", "cover"});
    item.category_id = portal_text(value, "category_id");
    item.description = portal_text(value, "description");
    if (auto y = portal_text(value, "year")) item.year = year_prefix(*y);
    item.rating = read_rating(value);
    item.added = read_added(portal_text(value, "added"));
    item.original_name = first_text(value, {"o_name", "original_name"});
    item.cast = first_text(value, {"actors", "cast"});
    item.director = portal_text(value, "director");
    item.tmdb_id = portal_text(value, "tmdb_id");
    if (item.tmdb_id == "0" || item.tmdb_id == "-1") item.tmdb_id.reset();
    item.trailer = first_text(value, {"youtube_trailer", "trailer"});
    return item;
}

// The category is sent both as category and as genre. The search parameter is added only when it
// is non-empty.
VodPage stalker_vod_page(const StalkerClient& client, const StalkerListKey& key, std::int64_t page) {
    PortalParams params{{"type", key.kind == "series" ? "series" : "vod"},
                        {"action", "get_ordered_list"},
                        {"category", key.category},
                        {"genre", key.category},
                        {"sortby", key.sort},
                        {"p", std::to_string(page)},
                        {"movie_id", "0"},
                        {"season_id", "0"},
                        {"episode_id", "0"},
                        {"fav", "0"},
                        {"hd", "0"},
                        {"not_ended", "0"}};
    if (!key.search.empty()) params.emplace_back("search", key.search);
    const Json js = stalker_call(client, params);
    VodPage out;
    // A missing total counts as 0. A missing or non-positive page size falls back to
    // kStalkerDefaultPageSize.
    out.total_items = portal_int(js, "total_items").value_or(0);
    const auto size = portal_int(js, "max_page_items");
    out.page_size = size && *size > 0 ? *size : kStalkerDefaultPageSize;
    // A non-object answer or one without a data array gives a page with no items.
    if (js.is_object()) {
        if (auto data = js.find("data"); data != js.end() && data->is_array())
            for (const auto& element : *data)
                if (auto item = read_vod_item(element)) out.items.push_back(std::move(*item));
    }
    return out;
}

// The page covers positions page_size*(page-1) up to but not including page_size*page, so page 3
// of 14 gives 28 to 41. Pages start at 1, and callers open the transaction.
void store_stalker_page(Connection& conn, const std::string& playlist_id, const StalkerListKey& key,
                        std::int64_t page, const std::vector<VodItem>& items, std::int64_t total_items,
                        std::int64_t page_size) {
    const std::int64_t start = page_size * (page - 1);
    const std::int64_t end = page_size * page;
    {
        // The window is cleared first, so a page that came back shorter leaves no old positions
        // behind.
        auto del = conn.cached(
            "DELETE FROM stalker_list_items WHERE playlist_id=?1 AND kind=?2 AND category_id=?3 AND sort=?4 AND "
            "search=?5 AND position>=?6 AND position<?7");
        del.bind(1, playlist_id).bind(2, key.kind).bind(3, key.category).bind(4, key.sort).bind(5, key.search);
        del.bind(6, start).bind(7, end);
        del.run();
    }
    const bool series = key.kind == "series";
    const std::optional<std::string> key_category =
        key.category == "*" ? std::nullopt : std::optional<std::string>(key.category);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const VodItem& item = items[i];
        const std::int64_t position = start + static_cast<std::int64_t>(i);
        // The item's own category wins. Otherwise the key's category is used, unless the key is
        // the unfiltered "*".
        const std::optional<std::string> category = item.category_id ? item.category_id : key_category;
        const std::string extra = extra_text(item);
        // The "::s" and "::v" markers keep a film and a series with the same portal id in separate
        // rows.
        const std::string row_id = playlist_id + (series ? "::s" : "::v") + item.id;
        const std::string folded = fold_name(item.name);
        if (series) {
            auto s = conn.cached(kSeriesUpsert);
            s.bind(1, row_id).bind(2, playlist_id).bind(3, item.id).bind(4, item.name).bind(5, folded);
            s.bind(6, category).bind(7, item.poster);
            bind_rating(s, 8, item.rating);
            s.bind(9, item.year).bind(10, item.description).bind(11, item.added).bind(12, item.cast);
            s.bind(13, item.director).bind(14, item.tmdb_id).bind(15, extra).bind(16, position);
            s.run();
        } else {
            auto s = conn.cached(kMovieUpsert);
            s.bind(1, row_id).bind(2, playlist_id).bind(3, item.id).bind(4, item.name).bind(5, folded);
            s.bind(6, category).bind(7, item.poster);
            bind_rating(s, 8, item.rating);
            s.bind(9, item.year).bind(10, item.added).bind(11, item.description).bind(12, item.cmd);
            s.bind(13, item.tmdb_id).bind(14, extra).bind(15, position);
            s.run();
        }
        // The list entry points at the title row, keyed by the list's fields plus its position.
        auto li = conn.cached(
            "INSERT OR REPLACE INTO stalker_list_items(playlist_id, kind, category_id, sort, search, position, "
            "item_id) VALUES(?1,?2,?3,?4,?5,?6,?7)");
        li.bind(1, playlist_id).bind(2, key.kind).bind(3, key.category).bind(4, key.sort).bind(5, key.search);
        li.bind(6, position).bind(7, row_id);
        li.run();
    }
    // fetched_at is compared with kStalkerPageFreshSecs in fill_stalker_pages to decide whether a
    // page must be fetched again.
    auto pg = conn.cached(
        "INSERT OR REPLACE INTO stalker_pages(playlist_id, kind, category_id, sort, search, page, total_items, "
        "page_size, fetched_at) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    pg.bind(1, playlist_id).bind(2, key.kind).bind(3, key.category).bind(4, key.sort).bind(5, key.search);
    pg.bind(6, page).bind(7, total_items).bind(8, page_size).bind(9, now_unix());
    pg.run();
}

// Fetches the missing or stale pages covering the first needed items, within max_pages requests
// (at least one), and returns the known total.
std::optional<std::int64_t> fill_stalker_pages(AppState& state, const StalkerClient& client,
                                               const std::string& playlist_id, const StalkerListKey& key,
                                               std::int64_t needed, std::int64_t max_pages) {
    std::int64_t budget = std::max<std::int64_t>(max_pages, 1);
    std::set<std::int64_t> fresh;
    std::optional<std::int64_t> total;
    std::int64_t page_size = kStalkerDefaultPageSize;
    {
        auto conn = state.db->lock();
        auto q = conn->cached(
            "SELECT page, total_items, page_size, fetched_at FROM stalker_pages WHERE playlist_id=?1 AND kind=?2 AND "
            "category_id=?3 AND sort=?4 AND search=?5");
        q.bind(1, playlist_id).bind(2, key.kind).bind(3, key.category).bind(4, key.sort).bind(5, key.search);
        const std::int64_t now = now_unix();
        // Pages inside the freshness window are skipped. The total and page size come from the
        // last stored row read.
        while (q.step()) {
            if (q.int64(3) >= now - kStalkerPageFreshSecs) fresh.insert(q.int64(0));
            total = q.int64(1);
            page_size = std::max<std::int64_t>(q.int64(2), 1);
        }
    }

    bool another_pass = false;
    bool first_pass = true;
    while (true) {
        // Example: needed 50 at 14 per page gives 4 pages. A known total of 30 caps that at
        // ceil(30/14) = 3.
        std::int64_t pages_needed = ceil_div(std::max<std::int64_t>(needed, 1), page_size);
        if (total) pages_needed = std::min(pages_needed, std::max<std::int64_t>(ceil_div(*total, page_size), 1));
        std::vector<std::int64_t> candidates;
        for (std::int64_t p = 1; p <= pages_needed && static_cast<std::int64_t>(candidates.size()) < budget; ++p)
            if (!fresh.count(p)) candidates.push_back(p);
        // With no known total, the first pass fetches only page 1 to learn the total and page
        // size, then loops once more with the rest of the budget.
        if (first_pass && !total && !candidates.empty()) {
            candidates.resize(1);
            another_pass = true;
        } else {
            another_pass = false;
        }
        first_pass = false;
        // Nothing left to fetch means every needed page is fresh.
        if (candidates.empty()) return total;

        std::vector<std::pair<std::int64_t, VodPage>> arrived;
        std::optional<Error> failure;
        {
            stalker_detail::LimitedTasks<std::int64_t, VodPage> tasks(
                candidates, kPageRequestsAtOnce,
                [client, key](const std::int64_t& page) { return stalker_vod_page(client, key, page); });
            // Every arrived page is kept, and only the first failure is remembered.
            while (auto outcome = tasks.next()) {
                if (outcome->value) arrived.emplace_back(outcome->input, std::move(*outcome->value));
                else if (!failure) failure = outcome->error ? *outcome->error : Error(*outcome->abnormal);
            }
        }
        // The call throws only when no page arrived at all. With partial success, the pages that
        // did arrive are stored and the failures are dropped.
        if (arrived.empty()) {
            if (failure) throw *failure;
            throw Error("stalker list: nothing fetched");
        }
        {
            auto conn = state.db->lock();
            Transaction tx(*conn);
            for (const auto& [page, data] : arrived) {
                // The total and page size are taken from the last arrived page and steer any later
                // pass.
                total = data.total_items;
                page_size = std::max<std::int64_t>(data.page_size, 1);
                fresh.insert(page);
                store_stalker_page(*conn, playlist_id, key, page, data.items, data.total_items, data.page_size);
            }
            tx.commit();
        }
        budget = std::max<std::int64_t>(budget - static_cast<std::int64_t>(arrived.size()), 0);
        // Only the probe pass loops again, and only while budget remains.
        if (!(another_pass && budget > 0)) return total;
    }
}

// Handshake errors propagate to the caller. Only the failure to store the token is ignored.
void refresh_stalker_token(AppState& state, StalkerClient& client, const std::string& playlist_id) {
    stalker_authenticate(client);
    if (!client.token) return;
    try {
        auto conn = state.db->lock();
        kv_set(*conn, stalker_token_key(playlist_id), *client.token);
    } catch (const std::exception&) {
        // The next call makes a handshake of its own.
    }
}

// A stored token is reused and a failed kv read counts as none. If fill throws Error, the token is
// refreshed and the fill retried once; if the refresh throws, the original fill error is rethrown.
std::optional<std::int64_t> ensure_stalker_list(AppState& state, const Playlist& playlist, const StalkerListKey& key,
                                                std::int64_t needed, std::int64_t max_pages) {
    if (!playlist.server_url) throw Error("missing portal url");
    if (!playlist.mac_address) throw Error("missing MAC address");
    StalkerClient client = stalker_client_new(*playlist.server_url, *playlist.mac_address, state.http_noredirect);

    std::optional<std::string> stored;
    try {
        auto conn = state.db->lock();
        stored = kv_get(*conn, stalker_token_key(playlist.id));
    } catch (const std::exception&) {
        stored.reset();
    }
    if (stored) client.token = *stored;
    else refresh_stalker_token(state, client, playlist.id);

    try {
        return fill_stalker_pages(state, client, playlist.id, key, needed, max_pages);
    } catch (const Error& fill_error) {
        try {
            refresh_stalker_token(state, client, playlist.id);
        } catch (const std::exception&) {
            throw fill_error;
        }
    }
    return fill_stalker_pages(state, client, playlist.id, key, needed, max_pages);
}

}  // namespace orvane
