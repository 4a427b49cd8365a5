// The one road to The Movie Database (API version 3) and its three commands.
#include "core/app_state.h"
#include "core/error.h"
#include "core/text.h"
#include "metadata/metadata.h"
#include "metadata/metadata_internal.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

// A read access token is a JWT: its header always encodes as "eyJ...".
bool is_read_access_token(std::string_view key) { return key.substr(0, 3) == "eyJ"; }

// tmdb_api_key throws when no key is set; the language is read from a second snapshot of the
// settings.
TmdbContext command_context(AppState& state) {
    std::string key = tmdb_api_key(*state.settings);
    return TmdbContext{state.http, std::move(key), state.settings->snapshot().metadata.tmdb_language};
}

bool is_movie(const std::string& kind) { return kind == "movie"; }

bool starts_with_four_digits(std::string_view text) {
    if (text.size() < 4) return false;
    for (int i = 0; i < 4; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

// Unlike the OpenSubtitles key, a key of blanks is refused here.
std::string tmdb_api_key(const SettingsStore& settings) {
    auto key = settings.snapshot().metadata.tmdb_api_key;
    if (!key || !metadata::has_visible_text(*key)) throw Error("Clé TMDB non configurée");
    return *key;
}

// Parameters go in this order: language first, then the extra parameters, then api_key when the
// key is not a token. A key starting "eyJ" goes in an Authorization: Bearer header, and any other
// key goes into the query. Error messages name the request through request_name, which never
// includes the query.
Json tmdb_request(const TmdbContext& context, std::string_view path, const QueryParams& extra) {
    QueryParams params;
    params.emplace_back("language", context.language);
    params.insert(params.end(), extra.begin(), extra.end());
    HttpRequest request;
    if (is_read_access_token(context.key)) {
        request.headers.emplace_back("Authorization", "Bearer " + context.key);
    } else {
        params.emplace_back("api_key", context.key);
    }
    request.url = metadata::with_query(metadata::tmdb_base() + std::string(path), params);

    metadata::ServiceAnswer answer;
    try {
        // Transport failures, including the size cap, are rethrown with the "tmdb request"
        // context.
        answer = metadata::send_request(context.client, request);
    } catch (const std::exception& e) {
        throw Error::context("tmdb request", e);
    }
    // Only 401 is mapped to an error of its own; other statuses reach parse_answer, so a JSON
    // error body is returned like a result.
    if (answer.status == 401) throw Error("Clé TMDB invalide");
    return metadata::parse_answer(answer, request.url);
}

// tv_id is path-encoded and the season is written in decimal: tv_id "1399" and season 2 give
// "/tv/1399/season/2".
Json tmdb_season_request(const TmdbContext& context, std::string_view tv_id, std::int64_t season) {
    return tmdb_request(context, "/tv/" + metadata::path_segment(tv_id) + "/season/" + std::to_string(season), {});
}

Json tmdb_search(AppState& state, const std::string& kind, const std::string& query,
                 const std::optional<std::string>& year) {
    const TmdbContext context = command_context(state);
    const CleanedTitle cleaned = clean_title(query);
    // A year given by the page wins, even one that cannot be used.
    const std::optional<std::string> year_text = year ? year : cleaned.year;
    QueryParams extra{{"query", cleaned.title}, {"include_adult", "false"}};
    if (year_text) {
        const std::string trimmed(trim_unicode(*year_text));
        // Only the first four digits are kept: "2019-05" gives "2019", while "19" or "c2019" send
        // no year. Any kind other than "movie" is treated as a series.
        if (starts_with_four_digits(trimmed))
            extra.emplace_back(is_movie(kind) ? "year" : "first_air_date_year", trimmed.substr(0, 4));
    }
    return tmdb_request(context, is_movie(kind) ? "/search/movie" : "/search/tv", extra);
}

Json tmdb_details(AppState& state, const std::string& kind, const std::string& id) {
    const TmdbContext context = command_context(state);
    // One request brings the details and the appended credits, videos, images, recommendations and
    // external IDs together.
    const std::string path = (is_movie(kind) ? "/movie/" : "/tv/") + metadata::path_segment(id);
    return tmdb_request(context, path,
                        {{"append_to_response", "credits,videos,images,recommendations,external_ids"},
                         {"include_video_language", "fr,en,null"},
                         {"include_image_language", "fr,en,null"}});
}

Json tmdb_season(AppState& state, const std::string& id, std::int64_t season) {
    return tmdb_season_request(command_context(state), id, season);
}

}  // namespace orvane
