/*
 * Converts catalogue rows into Movie, Series and Episode records, and those records into the JSON
 * objects the page receives. The *_from_row readers pick each column by name through the row
 * helpers, so the column order of the SELECT does not matter, as with vod_page_sql's
 * table-plus-joins pages. The *_to_json writers rename each field to a camelCase key and pass
 * optional fields through json_or_null.
 */
#include "catalogue/vod_records.h"

#include "catalogue/row_read.h"
#include "core/db.h"

namespace orvane {

// Required text columns use row::text and nullable ones the row::opt_* readers; rating is read as
// a real number while year stays text.
Movie movie_from_row(const Statement& r) {
    Movie m;
    m.id = row::text(r, "id");
    m.playlist_id = row::text(r, "playlist_id");
    m.stream_id = row::text(r, "stream_id");
    m.name = row::text(r, "name");
    m.category_id = row::opt_text(r, "category_id");
    m.poster = row::opt_text(r, "poster");
    m.rating = row::opt_real(r, "rating");
    m.year = row::opt_text(r, "year");
    m.added = row::opt_integer(r, "added");
    m.container_ext = row::opt_text(r, "container_ext");
    m.plot = row::opt_text(r, "plot");
    m.genre = row::opt_text(r, "genre");
    m.duration_secs = row::opt_integer(r, "duration_secs");
    m.tmdb_id = row::opt_text(r, "tmdb_id");
    // is_adult is a column of the film table itself and uses the strict flag reader, unlike
    // favorite just below.
    m.is_adult = row::flag(r, "is_adult");
    m.favorite = row::loose_flag(r, "favorite");
    // progress is the ratio of position to duration that vod_page_sql computes from history, not a
    // stored film column.
    m.progress = row::loose_real(r, "progress");
    m.finished = row::loose_flag(r, "finished");
    return m;
}

// Reads only favorite from the joins: the series page of vod_page_sql joins favourites but not
// history, and Series has no progress field.
Series series_from_row(const Statement& r) {
    Series s;
    s.id = row::text(r, "id");
    s.playlist_id = row::text(r, "playlist_id");
    s.series_id = row::text(r, "series_id");
    s.name = row::text(r, "name");
    s.category_id = row::opt_text(r, "category_id");
    s.cover = row::opt_text(r, "cover");
    s.backdrop = row::opt_text(r, "backdrop");
    s.rating = row::opt_real(r, "rating");
    s.year = row::opt_text(r, "year");
    s.plot = row::opt_text(r, "plot");
    s.genre = row::opt_text(r, "genre");
    s.cast = row::opt_text(r, "cast");
    s.director = row::opt_text(r, "director");
    s.tmdb_id = row::opt_text(r, "tmdb_id");
    s.is_adult = row::flag(r, "is_adult");
    s.favorite = row::loose_flag(r, "favorite");
    return s;
}

// season and episode are required integers; progress, finished and watched_at use the loose
// readers like the other join columns.
Episode episode_from_row(const Statement& r) {
    Episode e;
    e.id = row::text(r, "id");
    e.series_id = row::text(r, "series_id");
    e.episode_id = row::text(r, "episode_id");
    e.season = row::integer(r, "season");
    e.episode = row::integer(r, "episode");
    e.title = row::text(r, "title");
    e.plot = row::opt_text(r, "plot");
    e.still = row::opt_text(r, "still");
    e.duration_secs = row::opt_integer(r, "duration_secs");
    e.container_ext = row::opt_text(r, "container_ext");
    e.air_date = row::opt_text(r, "air_date");
    e.rating = row::opt_real(r, "rating");
    e.progress = row::loose_real(r, "progress");
    e.finished = row::loose_flag(r, "finished");
    e.watched_at = row::loose_integer(r, "watched_at");
    return e;
}

// Optional fields become null through json_or_null, while isAdult, favorite and finished are
// always booleans.
Json movie_to_json(const Movie& m) {
    Json o = Json::object();
    o["id"] = m.id;
    o["playlistId"] = m.playlist_id;
    o["streamId"] = m.stream_id;
    o["name"] = m.name;
    o["categoryId"] = json_or_null(m.category_id);
    o["poster"] = json_or_null(m.poster);
    o["rating"] = json_or_null(m.rating);
    o["year"] = json_or_null(m.year);
    o["added"] = json_or_null(m.added);
    o["containerExt"] = json_or_null(m.container_ext);
    o["plot"] = json_or_null(m.plot);
    o["genre"] = json_or_null(m.genre);
    o["durationSecs"] = json_or_null(m.duration_secs);
    o["tmdbId"] = json_or_null(m.tmdb_id);
    o["isAdult"] = m.is_adult;
    o["favorite"] = m.favorite;
    o["progress"] = json_or_null(m.progress);
    o["finished"] = m.finished;
    return o;
}

// Carries cover and backdrop where a film has poster, and has no progress or finished keys.
Json series_to_json(const Series& s) {
    Json o = Json::object();
    o["id"] = s.id;
    o["playlistId"] = s.playlist_id;
    o["seriesId"] = s.series_id;
    o["name"] = s.name;
    o["categoryId"] = json_or_null(s.category_id);
    o["cover"] = json_or_null(s.cover);
    o["backdrop"] = json_or_null(s.backdrop);
    o["rating"] = json_or_null(s.rating);
    o["year"] = json_or_null(s.year);
    o["plot"] = json_or_null(s.plot);
    o["genre"] = json_or_null(s.genre);
    o["cast"] = json_or_null(s.cast);
    o["director"] = json_or_null(s.director);
    o["tmdbId"] = json_or_null(s.tmdb_id);
    o["isAdult"] = s.is_adult;
    o["favorite"] = s.favorite;
    return o;
}

// season and episode are always emitted as integers; watchedAt and progress are null when the
// record holds no value.
Json episode_to_json(const Episode& e) {
    Json o = Json::object();
    o["id"] = e.id;
    o["seriesId"] = e.series_id;
    o["episodeId"] = e.episode_id;
    o["season"] = e.season;
    o["episode"] = e.episode;
    o["title"] = e.title;
    o["plot"] = json_or_null(e.plot);
    o["still"] = json_or_null(e.still);
    o["durationSecs"] = json_or_null(e.duration_secs);
    o["containerExt"] = json_or_null(e.container_ext);
    o["airDate"] = json_or_null(e.air_date);
    o["rating"] = json_or_null(e.rating);
    o["progress"] = json_or_null(e.progress);
    o["finished"] = e.finished;
    o["watchedAt"] = json_or_null(e.watched_at);
    return o;
}

}  // namespace orvane
