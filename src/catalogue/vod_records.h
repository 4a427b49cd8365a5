#pragma once
// Films, series and episodes as the catalogue hands them out: one row of
// `vod_movies`, `vod_series` or `vod_episodes` seen by the active profile.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace orvane {

class Statement;

struct Movie {
    std::string id;
    std::string playlist_id;
    std::string stream_id;
    std::string name;
    std::optional<std::string> category_id;
    std::optional<std::string> poster;
    std::optional<double> rating;
    std::optional<std::string> year;
    std::optional<std::int64_t> added;
    std::optional<std::string> container_ext;
    std::optional<std::string> plot;
    std::optional<std::string> genre;
    std::optional<std::int64_t> duration_secs;
    std::optional<std::string> tmdb_id;
    bool is_adult = false;
    bool favorite = false;
    std::optional<double> progress;
    bool finished = false;
};

struct Series {
    std::string id;
    std::string playlist_id;
    std::string series_id;
    std::string name;
    std::optional<std::string> category_id;
    std::optional<std::string> cover;
    std::optional<std::string> backdrop;
    std::optional<double> rating;
    std::optional<std::string> year;
    std::optional<std::string> plot;
    std::optional<std::string> genre;
    std::optional<std::string> cast;
    std::optional<std::string> director;
    std::optional<std::string> tmdb_id;
    bool is_adult = false;
    bool favorite = false;
};

struct Episode {
    std::string id;
    std::string series_id;
    std::string episode_id;
    std::int64_t season = 0;
    std::int64_t episode = 0;
    std::string title;
    std::optional<std::string> plot;
    std::optional<std::string> still;
    std::optional<std::int64_t> duration_secs;
    std::optional<std::string> container_ext;
    std::optional<std::string> air_date;
    std::optional<double> rating;
    std::optional<double> progress;
    bool finished = false;
    std::optional<std::int64_t> watched_at;
};

// Read by column name; throw Error for a NULL required column or a value of
// another storage type. The columns of joins (favorite, progress, finished,
// watched_at) may be absent.
Movie movie_from_row(const Statement& row);
Series series_from_row(const Statement& row);
Episode episode_from_row(const Statement& row);

// Every key always present, in the record's order; absent values as null.
Json movie_to_json(const Movie& movie);
Json series_to_json(const Series& series);
Json episode_to_json(const Episode& episode);

}  // namespace orvane
