#pragma once
// The public metadata services: TMDB (search, details, seasons, episode
// fill-in), the search of the catalogue by cast, OpenSubtitles, TVmaze and
// Trakt. Keys, accounts and tokens are settings of the user; none is built
// in. The services' JSON answers are handed on unchanged.
//
// Each service's base address is its public one; the environment variables
// ORVANE_TMDB_BASE_URL, ORVANE_TMDB_IMAGE_BASE_URL,
// ORVANE_OPENSUBTITLES_BASE_URL, ORVANE_TVMAZE_BASE_URL and
// ORVANE_TRAKT_BASE_URL replace them (tests point them at local servers).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/search_hit.h"
#include "core/http.h"
#include "core/json.h"

namespace orvane {

struct AppState;
class SettingsStore;

// Query parameters in the order they are sent.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// ---- TMDB -------------------------------------------------------------------

// The state of one series of TMDB requests.
struct TmdbContext {
    HttpClient client;  // the redirect-following client
    std::string key;    // an API key, or a read access token ("eyJ...")
    std::string language;
};

// The stored TMDB credential, unchanged; "Clé TMDB non configurée" when it
// is missing or only white space.
std::string tmdb_api_key(const SettingsStore& settings);

// One GET on the TMDB API: "language", the extra parameters in order, then
// "api_key" unless the key is a read access token (sent as a bearer token).
// Every status but 401 ("Clé TMDB invalide") answers the JSON body.
Json tmdb_request(const TmdbContext& context, std::string_view path, const QueryParams& extra);
Json tmdb_season_request(const TmdbContext& context, std::string_view tv_id, std::int64_t season);

struct CleanedTitle {
    std::string title;
    std::optional<std::string> year;
};
// A provider's catalogue name as a plain title for a search: leading country
// tag, release tags and the year removed. Never fails.
CleanedTitle clean_title(std::string_view title);

// The three TMDB commands; each answers TMDB's JSON body as it came.
Json tmdb_search(AppState& state, const std::string& kind, const std::string& query,
                 const std::optional<std::string>& year);
Json tmdb_details(AppState& state, const std::string& kind, const std::string& id);
Json tmdb_season(AppState& state, const std::string& id, std::int64_t season);

// Fills the gaps of a series' stored episodes (placeholder titles, missing
// summary, still, air date, rating) from TMDB's seasons. Never fails; does
// nothing without a TMDB key. At most 40 seasons are asked for.
void tmdb_fill_episodes(AppState& state, const std::string& series_id, const std::string& tmdb_id,
                        const std::vector<std::int64_t>& seasons);

// ---- Search by cast -----------------------------------------------------------

struct CastSearch {
    std::string actor;
    std::optional<std::int64_t> person_id;  // TMDB person, when the page knows it
    std::optional<std::string> playlist_id;  // none: every playlist
    std::optional<std::int64_t> limit;       // none: 200
};

// The films and series of the catalogue that feature an actor: first from
// the cast columns, then (with a TMDB key) from the person's TMDB credits
// matched against the catalogue's titles. Adult titles are left out while
// they are hidden. TMDB failures only cut the search short.
std::vector<SearchHit> search_by_cast(AppState& state, const CastSearch& search);

// ---- OpenSubtitles and TVmaze ---------------------------------------------------

struct SubtitleQuery {
    std::string query;
    std::string lang;
    std::optional<std::string> tmdb_id;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode;
};

Json opensubtitles_search(AppState& state, const SubtitleQuery& query);
// Downloads one subtitle file into the folder "subtitles" of the data folder
// and answers its full path.
std::string opensubtitles_download(AppState& state, std::int64_t file_id);

Json tvmaze_search(AppState& state, const std::string& query);

// ---- Trakt --------------------------------------------------------------------

Json trakt_device_code(AppState& state);
// True once Trakt handed out the tokens, which are then stored in the settings.
bool trakt_poll_token(AppState& state, const std::string& device_code);
// path must start with one "/" and stay on the Trakt host.
Json trakt_call(AppState& state, const std::string& method, const std::string& path, const Json& body);
// action: "start", "pause" or "stop". Null while scrobbling is off.
Json trakt_scrobble(AppState& state, const std::string& action, const Json& body);

}  // namespace orvane
