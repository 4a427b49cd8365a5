#pragma once
// Film and series details: one film or series read for the viewer, the
// fill-in of a film from its panel's answer, the stored extras, and the
// episode list of a series with its provider refresh written in one go.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/viewer.h"
#include "catalogue/vod_records.h"
#include "core/json.h"

namespace orvane {

class Connection;

// The caller holds the database lock for the functions taking a connection.
std::optional<Movie> find_movie(Connection& conn, const std::string& profile_id, const std::string& id);
std::optional<Series> find_series(Connection& conn, const std::string& profile_id, const std::string& id);
std::vector<Episode> series_episodes(Connection& conn, const std::string& profile_id, const std::string& series_id);
// The stored extras of a film (or of a series for kind "series"); null when
// missing or not JSON.
Json vod_extra(Connection& conn, const std::string& kind, const std::string& id);

// What a panel's film answer gives.
struct MovieInfo {
    std::optional<std::string> plot, genre, tmdb_id, year;
    std::optional<std::int64_t> duration_secs;
    std::optional<double> rating;
    std::optional<std::string> backdrop, cast, director, trailer;
};
// The info object is the answer's "info" when the answer has that key.
MovieInfo read_movie_info(const Json& answer);
// backdrop, cast, director, trailer in that order, compact.
std::string movie_extras_json(const MovieInfo& info);
// Writes what the panel gave (stored values stay where it gave none) and
// the extras whole; answers the film with the fetched values.
void store_movie_info(Connection& conn, const std::string& id, const MovieInfo& info);
Movie merge_movie_info(Movie movie, const MovieInfo& info);

// One episode fetched from a provider, ready to store.
struct FetchedEpisode {
    std::string id;          // catalogue id
    std::string episode_id;  // provider's id
    std::int64_t season = 1;
    std::int64_t episode = 0;
    std::string title;
    std::optional<std::string> plot, still, container_ext, air_date, stream_url;
    std::optional<std::int64_t> duration_secs;
    std::optional<double> rating;
};

// The series columns a panel's series answer gives.
struct SeriesInfo {
    std::optional<std::string> plot, genre, cast, director, backdrop, year, tmdb_id;
    std::optional<double> rating;
    Json trailer;  // any JSON value; null when absent
};

// Replaces the stored episodes of the series, updates its columns from the
// info, and marks it fresh, in one transaction.
void store_series_refresh(Connection& conn, const std::string& series_id, const std::string& playlist_id,
                          const std::vector<FetchedEpisode>& episodes, const std::optional<SeriesInfo>& info,
                          const std::optional<std::string>& first_season_tmdb_id, std::int64_t now);

// Seconds since the episode list of the series was last refreshed; none
// when it never was.
std::optional<std::int64_t> series_fetched_at(Connection& conn, const std::string& series_id);

// "45:30" → 2730, "2700" → 2700, "1:02:03" → 3723; other forms none.
std::optional<std::int64_t> episode_duration_from_text(const std::string& text);

}  // namespace orvane
