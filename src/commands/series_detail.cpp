/*
 * Loads a series and its episodes for one viewer, refreshing them from the provider when they are
 * stale or a refresh is forced. load_series_detail reads the series under the database lock, then
 * releases it while refresh_xtream or refresh_stalker query the provider and store episodes. It
 * then locks again to read the stored series and episodes. A provider failure is silent when the
 * series was fetched before and an Error otherwise. TMDB fills missing episode detail after the
 * store, outside the lock.
 */
#include "commands/series_detail.h"

#include <algorithm>
#include <exception>
#include <set>

#include "catalogue/vod_detail.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/kv.h"
#include "metadata/metadata.h"
#include "providers/stalker/stalker.h"
#include "providers/xtream/xtream.h"
#include "providers/xtream/xtream_series_info.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

namespace {

// Whether the provider was asked (false: the stored rows are answered).
void refresh_xtream(AppState& state, const Playlist& playlist, const Series& series, bool cached) {
    XtreamAccount account = xtream_account_of_playlist(state, playlist);
    account.http = state.http_noredirect;
    Json answer;
    try {
        answer = xtream_get_json(account,
                                 xtream_api_url(account, "get_series_info", {{"series_id", series.series_id}}));
    } catch (const std::exception& e) {
        if (cached) return;
        throw Error(std::string("Xtream series info request failed: ") + e.what());
    }
    XtreamSeriesAnswer read = read_xtream_series_answer(answer, playlist.id, series.series_id);
    // An answer without any episode (an error object, an empty season list)
    // keeps the stored episodes and leaves the series due for a new try.
    {
        auto db = state.db->lock();
        store_series_refresh(*db, series.id, playlist.id, read.episodes, read.info, std::nullopt, now_unix());
    }
    // TMDB fills what the panel left out, without the lock.
    const std::optional<std::string> tmdb_id = read.info && read.info->tmdb_id ? read.info->tmdb_id : series.tmdb_id;
    // TMDB is asked only when at least one episode lacks a plot or a still; an empty text counts
    // as missing.
    const bool gaps = std::any_of(read.episodes.begin(), read.episodes.end(), [](const FetchedEpisode& e) {
        return !e.plot || e.plot->empty() || !e.still || e.still->empty();
    });
    if (tmdb_id && gaps) {
        // A set drops repeated season numbers and sorts them, so each season is asked once.
        // Episodes from seasons 2, 1, 1 give [1, 2].
        std::set<std::int64_t> numbers;
        for (const auto& e : read.episodes) numbers.insert(e.season);
        tmdb_fill_episodes(state, series.id, *tmdb_id, std::vector<std::int64_t>(numbers.begin(), numbers.end()));
    }
}

void refresh_stalker(AppState& state, const Playlist& playlist, const Series& series, bool cached) {
    StalkerClient client =
        stalker_client_new(playlist.server_url.value_or(""), playlist.mac_address.value_or(""), state.http);
    // A failing token read is ignored and treated as a missing token, which leads to a fresh
    // authentication.
    std::optional<std::string> token;
    try {
        auto db = state.db->lock();
        token = kv_get(*db, stalker_token_key(playlist.id));
    } catch (const std::exception&) {
    }
    if (token) client.token = token;
    else stalker_authenticate(client);  // used for this request only

    std::vector<PortalSeason> seasons;
    std::optional<std::string> failure;
    try {
        seasons = stalker_series_episodes(client, series.series_id);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure || seasons.empty()) {
        // A stale token often answers nothing rather than an error: renew it
        // and ask once more before giving up.
        refresh_stalker_token(state, client, playlist.id);
        // Clearing the first failure leaves the decision to the retry alone. An empty retry answer
        // is not a failure and ends at the empty check below.
        failure.reset();
        try {
            seasons = stalker_series_episodes(client, series.series_id);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (failure) {
        if (cached) return;
        throw Error("Le portail n'a pas renvoyé les saisons : " + *failure);
    }
    std::vector<FetchedEpisode> episodes;
    std::optional<std::string> season_tmdb;
    for (const auto& season : seasons) {
        if (!season_tmdb && season.tmdb_id) season_tmdb = season.tmdb_id;
        for (std::int64_t n : season.episodes) {
            FetchedEpisode e;
            // For series 77, season 2, episode 5, the episode id is 77:2:5 and the row id is the
            // playlist id followed by ::e77:2:5.
            e.episode_id = series.series_id + ":" + std::to_string(season.season_number) + ":" + std::to_string(n);
            e.id = playlist.id + "::e" + e.episode_id;
            e.season = season.season_number;
            e.episode = n;
            e.title = "Épisode " + std::to_string(n);
            e.still = season.screenshot_uri;
            e.stream_url = season.cmd;
            episodes.push_back(std::move(e));
        }
    }
    if (episodes.empty()) return;  // nothing to replace the stored list with
    {
        auto db = state.db->lock();
        store_series_refresh(*db, series.id, playlist.id, episodes, std::nullopt, season_tmdb, now_unix());
    }
    // TMDB fills the portal's numbered episodes, without the lock.
    const std::optional<std::string> tmdb_id = series.tmdb_id ? series.tmdb_id : season_tmdb;
    if (tmdb_id) {
        std::vector<std::int64_t> numbers;
        // Unlike the Xtream path, every season goes to TMDB with no check for gaps, and repeated
        // numbers are kept.
        for (const auto& season : seasons) numbers.push_back(season.season_number);
        tmdb_fill_episodes(state, series.id, *tmdb_id, numbers);
    }
}

}  // namespace

SeriesDetail load_series_detail(AppState& state, const Viewer& viewer, const std::string& id, bool force) {
    SeriesDetail out;
    std::optional<std::int64_t> fetched_at;
    {
        auto db = state.db->lock();
        out.series = find_series(*db, viewer.profile_id, id);
        // An unknown id returns an empty detail without any provider call.
        if (!out.series) return out;
        // A hidden adult series is answered as if it did not exist.
        if (viewer.hide_adult && out.series->is_adult) return SeriesDetail{};
        fetched_at = series_fetched_at(*db, id);
    }
    const Playlist playlist = load_playlist(*state.db, out.series->playlist_id);
    // Fresh means fetched less than kSeriesFreshSecs ago. A series never fetched is never fresh,
    // so it is always refreshed.
    const bool fresh = fetched_at && now_unix() - *fetched_at < kSeriesFreshSecs;
    if (force || !fresh) {
        // Xtream is chosen by the effective kind, while Stalker compares the stored kind directly.
        // Any other kind skips the refresh.
        if (effective_playlist_kind(playlist) == "xtream")
            refresh_xtream(state, playlist, *out.series, fetched_at.has_value());
        else if (playlist.kind == "stalker")
            refresh_stalker(state, playlist, *out.series, fetched_at.has_value());
    }
    // The series is read again after the refresh, since the store may have changed it.
    auto db = state.db->lock();
    out.series = find_series(*db, viewer.profile_id, id);
    out.episodes = series_episodes(*db, viewer.profile_id, id);
    return out;
}

}  // namespace orvane
