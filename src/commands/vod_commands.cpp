/*
 * Answers the page's film and series commands and the global search. For a list, a portal playlist
 * first has the positions the page needs fetched into the store, within a page budget per call.
 * The page is then read from the database under one read snapshot. Film details ask an Xtream
 * panel for info only when the stored film lacks it, and the stored film is kept when the panel
 * fails. Here the database lock is released before each provider call, so provider waits do not
 * hold it.
 */
#include "commands/vod_commands.h"

#include <exception>
#include <set>

#include "catalogue/global_search.h"
#include "catalogue/viewer.h"
#include "catalogue/vod_detail.h"
#include "catalogue/vod_query.h"
#include "commands/series_detail.h"
#include "core/app_state.h"
#include "core/log.h"
#include "profiles/profiles.h"
#include "providers/stalker/stalker.h"
#include "providers/xtream/xtream.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

namespace {

constexpr const char* kLogTarget = "korvalink_lib::commands";
// Portal pages one list call may fetch.
constexpr std::int64_t kListPageBudget = 6;

Viewer viewer_of(AppState& state) { return Viewer{current_profile_id(state), hide_adult_content(state)}; }

struct PreparedList {
    std::optional<VodListKey> key;
    std::optional<std::int64_t> total;
};

// A portal lists its films and series on demand: make sure the positions the
// page needs are stored. Every other playlist is read from its catalogue.
PreparedList prepare_stalker_list(AppState& state, const VodQuery& q, const std::string& kind) {
    PreparedList out;
    // Favourites are not fetched from the portal; key and total stay empty and the store query
    // alone answers.
    if (q.favorites) return out;
    Playlist playlist;
    try {
        playlist = load_playlist(*state.db, q.playlist_id);
    } catch (const std::exception&) {
        // A playlist that cannot be loaded gets no fetch; the store query still runs with no key.
        return out;
    }
    if (playlist.kind != "stalker") return out;
    const StalkerListKey key = stalker_list_key(kind, q.category_id, q.sort, q.search);
    out.key = VodListKey{key.kind, key.category, key.sort, key.search};
    // Example: with offset 40 and a page limit of 20, 60 positions must be stored; a negative
    // offset counts as 0.
    const std::int64_t needed = std::max<std::int64_t>(q.offset, 0) + vod_page_limit(q);
    try {
        out.total = ensure_stalker_list(state, playlist, key, needed, kListPageBudget);
    } catch (const std::exception& e) {
        // A failed fetch is only logged: the list is still answered from what is stored, with the
        // total left empty.
        log::warn(kLogTarget, "stalker list " + kind + " " + key.category + ": " + e.what());
    }
    return out;
}

Json vod_list(AppState& state, const Args& args, VodKind kind) {
    const auto& q = args.record<VodQuery>("q");
    PreparedList list = prepare_stalker_list(state, q, kind == VodKind::Series ? "series" : "movie");
    const Viewer viewer = viewer_of(state);
    auto db = state.db->lock();
    // One read transaction makes the items and the total come from the same state of the database.
    ReadSnapshot snapshot(*db);
    VodListPage page = query_vod_page(*db, viewer, kind, q, list.key, list.total);
    Json out = Json::object();
    out["items"] = std::move(page.items);
    out["total"] = page.total;
    out["offset"] = q.offset;
    return out;
}

}  // namespace

std::any read_vod_query_arg(const Json& value) {
    try {
        return vod_query_from_value(value);
    } catch (const Error& e) {
        throw ArgReadError(e.what());
    }
}

Json cmd_get_movies(AppState& state, const Args& args) { return vod_list(state, args, VodKind::Movie); }

Json cmd_get_series_list(AppState& state, const Args& args) { return vod_list(state, args, VodKind::Series); }

Json cmd_get_movie(AppState& state, const Args& args) {
    const Viewer viewer = viewer_of(state);
    const std::string id = args.text("id");
    std::optional<Movie> movie;
    {
        auto db = state.db->lock();
        movie = find_movie(*db, viewer.profile_id, id);
    }
    // A hidden adult film is answered as if it did not exist.
    if (!movie || (viewer.hide_adult && movie->is_adult)) return nullptr;
    // The page may leave fetchInfo out: it then means true.
    const bool fetch = args.opt_bool("fetchInfo").value_or(true);
    // Provider info is fetched only when asked and only when the plot or the duration is missing.
    if (!fetch || (movie->plot && movie->duration_secs)) return movie_to_json(*movie);

    const Playlist playlist = load_playlist(*state.db, movie->playlist_id);
    // Only Xtream playlists have this info call; any other kind answers with the stored film.
    if (effective_playlist_kind(playlist) != "xtream") return movie_to_json(*movie);
    MovieInfo info;
    try {
        XtreamAccount account = xtream_account_of_playlist(state, playlist);
        info = read_movie_info(
            xtream_get_json(account, xtream_api_url(account, "get_vod_info", {{"vod_id", movie->stream_id}})));
    } catch (const std::exception&) {
        return movie_to_json(*movie);  // the stored film stands
    }
    try {
        auto db = state.db->lock();
        // Storing the info lets a later call find the plot and duration and skip the fetch.
        store_movie_info(*db, movie->id, info);
    } catch (const std::exception&) {
        // The answer still carries what the panel gave.
    }
    return movie_to_json(merge_movie_info(std::move(*movie), info));
}

Json cmd_get_vod_extra(AppState& state, const Args& args) {
    auto db = state.db->lock();
    return vod_extra(*db, args.text("kind"), args.text("id"));
}

Json cmd_get_series_detail(AppState& state, const Args& args) {
    const Viewer viewer = viewer_of(state);
    // The page may leave force out: it then means false.
    SeriesDetail detail = load_series_detail(state, viewer, args.text("id"), args.opt_bool("force").value_or(false));
    Json episodes = Json::array();
    for (const auto& e : detail.episodes) episodes.push_back(episode_to_json(e));
    // Answered as a two-element array: the series, or null when there is none, then its episodes.
    return Json::array({detail.series ? series_to_json(*detail.series) : Json(nullptr), std::move(episodes)});
}

Json cmd_global_search(AppState& state, const Args& args) {
    const std::string query = trim_query(args.text("query"));
    // A query that is blank after trimming answers an empty list without touching any provider.
    if (query.empty()) return Json::array();
    const std::optional<std::string> playlist_id = args.opt_text("playlistId");
    const std::int64_t limit = args.opt_int("limit").value_or(100);

    std::vector<Playlist> portals;
    try {
        auto db = state.db->lock();
        Statement s = db->cached("SELECT * FROM playlists WHERE kind='stalker' AND (?1 IS NULL OR id=?1)");
        s.bind(1, playlist_id);
        portals = collect_playlists(s);
    } catch (const std::exception&) {
    }
    const bool hide = hide_adult_content(state);

    std::vector<SearchHit> portal_hits;
    for (const auto& playlist : portals) {
        for (const std::string kind : {"movie", "series"}) {
            const StalkerListKey key = stalker_list_key(kind, std::nullopt, std::string("added_desc"), query);
            try {
                // Each portal gets one page of 14 positions per kind, so a search costs at most
                // two page fetches per portal.
                ensure_stalker_list(state, playlist, key, 14, 1);
            } catch (const std::exception& e) {
                log::warn(kLogTarget, "stalker search " + kind + ": " + e.what());
            }
            try {
                auto db = state.db->lock();
                auto hits = stalker_search_hits(*db, playlist.id, kind, key.search, hide);
                portal_hits.insert(portal_hits.end(), hits.begin(), hits.end());
            } catch (const std::exception&) {
            }
        }
    }

    std::vector<SearchHit> hits;
    {
        auto db = state.db->lock();
        ReadSnapshot snapshot(*db);
        hits = search_index_hits(*db, fts_query_text(query), playlist_id, limit, hide);
    }
    Json out = Json::array();
    // Index hits come first; a portal hit is added only when the index did not already give its
    // item id.
    std::set<std::string> seen;
    for (const auto& h : hits) {
        seen.insert(h.item_id);
        out.push_back(search_hit_to_json(h));
    }
    for (const auto& h : portal_hits)
        if (!seen.count(h.item_id)) out.push_back(search_hit_to_json(h));
    return out;
}

}  // namespace orvane
