/*
 * Reads a film, a series or a series' episodes together with the viewer's favorite flag, plus
 * watch progress for films and episodes. Each SQL template carrying @@P goes through
 * scope_sql_to_profile for the profile. A panel's film answer becomes MovieInfo, which is stored
 * so that only the given fields overwrite stored ones, and the same choice is mirrored in the
 * returned Movie. A series refresh replaces episodes, updates columns and stamps series_info_cache
 * in one Transaction.
 */
#include "catalogue/vod_detail.h"

#include <cstdlib>
#include <limits>

#include "core/db.h"
#include "profiles/profiles.h"

namespace orvane {

namespace {

// progress is NULL when the profile has no history row for the film or its duration is not
// positive. favorite is 1 when a matching favorites row exists and 0 otherwise.
constexpr const char* kMovieSql =
    "SELECT vod_movies.*, (f.item_id IS NOT NULL) AS favorite, CASE WHEN h.duration_secs>0 THEN "
    "h.position_secs/h.duration_secs ELSE NULL END AS progress, h.finished AS finished FROM vod_movies LEFT JOIN "
    "favorites f ON f.item_id=vod_movies.id AND f.kind='movie' AND f.profile_id=@@P LEFT JOIN history h ON "
    "h.item_id=vod_movies.id AND h.kind='movie' AND h.profile_id=@@P WHERE vod_movies.id=?1";

constexpr const char* kSeriesSql =
    "SELECT vod_series.*, (f.item_id IS NOT NULL) AS favorite FROM vod_series LEFT JOIN favorites f ON "
    "f.item_id=vod_series.id AND f.kind='series' AND f.profile_id=@@P WHERE vod_series.id=?1";

// Episodes come ordered by season, then episode. The LEFT JOIN keeps episodes without history,
// giving them NULL progress, finished and watched_at.
constexpr const char* kEpisodesSql =
    "SELECT e.*, CASE WHEN h.duration_secs>0 THEN h.position_secs/h.duration_secs ELSE NULL END AS progress, "
    "h.finished, h.watched_at AS watched_at FROM vod_episodes e LEFT JOIN history h ON h.item_id=e.id AND "
    "h.kind='episode' AND h.profile_id=@@P WHERE e.series_id=?1 ORDER BY e.season, e.episode";

// Optional sign and digits only.
std::optional<std::int64_t> strict_decimal(std::string_view text) {
    // Allowing at most 18 digits after the sign keeps the value below 10^18, so stoll cannot
    // overflow. An empty text or a lone sign gives none. Example: "+07" gives 7, while "7s" gives
    // none.
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i >= text.size() || text.size() - i > 18) return std::nullopt;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
    return std::stoll(std::string(text));
}

std::vector<std::int64_t> decimal_pieces(const std::string& text) {
    std::vector<std::int64_t> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        auto piece = std::string_view(text).substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // A piece that is not a strict decimal is dropped rather than kept as a gap. So "1:x:3"
        // gives {1, 3}, and an empty text gives no pieces.
        if (auto n = strict_decimal(piece)) out.push_back(*n);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return out;
}

std::optional<std::string> string_at(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The first key when present, else the second: a present key of another
// type gives none and does not fall back.
std::optional<std::string> string_or(const Json& object, const char* key, const char* fallback) {
    if (object.is_object() && object.contains(key)) return string_at(object, key);
    return string_at(object, fallback);
}

bool whole_real(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // Succeeds only when strtod consumed the whole text, so "7.5" gives 7.5 while "7.5/10" is
    // rejected. Leading whitespace is still accepted by strtod.
    return end == text.c_str() + text.size();
}

// The first four characters when they take exactly four bytes.
std::optional<std::string> year_of(const std::optional<std::string>& date) {
    if (!date || date->size() < 4) return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (static_cast<unsigned char>((*date)[i]) >= 0x80) return std::nullopt;
    return date->substr(0, 4);
}


}  // namespace

std::optional<Movie> find_movie(Connection& conn, const std::string& profile_id, const std::string& id) {
    Statement s = conn.cached(scope_sql_to_profile(kMovieSql, profile_id));
    s.bind(1, id);
    // No row for the id gives none; otherwise movie_from_row maps the joined row, including the
    // favorite, progress and finished columns.
    if (!s.step()) return std::nullopt;
    return movie_from_row(s);
}

std::optional<Series> find_series(Connection& conn, const std::string& profile_id, const std::string& id) {
    Statement s = conn.cached(scope_sql_to_profile(kSeriesSql, profile_id));
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return series_from_row(s);
}

std::vector<Episode> series_episodes(Connection& conn, const std::string& profile_id, const std::string& series_id) {
    std::vector<Episode> out;
    Statement s = conn.cached(scope_sql_to_profile(kEpisodesSql, profile_id));
    s.bind(1, series_id);
    while (s.step()) out.push_back(episode_from_row(s));
    return out;
}

Json vod_extra(Connection& conn, const std::string& kind, const std::string& id) {
    Statement s = conn.cached(kind == "series" ? "SELECT extra_json FROM vod_series WHERE id=?1"
                                               : "SELECT extra_json FROM vod_movies WHERE id=?1");
    s.bind(1, id);
    // No row, a NULL or non-text extra_json, and text that does not parse all give JSON null.
    if (!s.step() || s.column_type(0) != ColumnType::Text) return nullptr;
    Json v = parse_json_or_discarded(s.text(0));
    return v.is_discarded() ? Json(nullptr) : v;
}

MovieInfo read_movie_info(const Json& answer) {
    // When "info" is present its value is used whatever its type. A non-object there makes every
    // field below none.
    const Json& info = (answer.is_object() && answer.contains("info")) ? answer.at("info") : answer;
    MovieInfo m;
    m.plot = string_or(info, "plot", "description");
    if (info.is_object()) {
        // An integer duration_secs is taken when it fits in int64. An unsigned value above the
        // int64 maximum, or a non-integer, falls through to the "duration" text instead.
        if (auto it = info.find("duration_secs"); it != info.end() && it->is_number_integer() &&
                                                   (!it->is_number_unsigned() ||
                                                    it->get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())) {
            m.duration_secs = it->get<std::int64_t>();
        } else if (auto text = string_at(info, "duration")) {
            auto pieces = decimal_pieces(*text);
            // Only an h:m:s text with three valid pieces counts: "01:30:00" gives 5400, while
            // "90:00" gives no duration here.
            if (pieces.size() == 3) m.duration_secs = pieces[0] * 3600 + pieces[1] * 60 + pieces[2];
        }
        if (auto it = info.find("tmdb_id"); it != info.end()) {
            if (it->is_string()) m.tmdb_id = it->get<std::string>();
            else if (it->is_number()) m.tmdb_id = it->dump();
        }
        if (auto it = info.find("rating"); it != info.end()) {
            double r = 0;
            if (it->is_number()) m.rating = it->get<double>();
            else if (it->is_string() && whole_real(it->get<std::string>(), r)) m.rating = r;
        }
        if (auto it = info.find("backdrop_path");
            it != info.end() && it->is_array() && !it->empty() && (*it)[0].is_string())
            m.backdrop = (*it)[0].get<std::string>();
    }
    m.genre = string_at(info, "genre");
    // The release date is cut to its year by year_of; releasedate wins over release_date when
    // present.
    m.year = year_of(string_or(info, "releasedate", "release_date"));
    m.cast = string_or(info, "cast", "actors");
    m.director = string_at(info, "director");
    m.trailer = string_at(info, "youtube_trailer");
    return m;
}

std::string movie_extras_json(const MovieInfo& info) {
    Json extras = Json::object();
    extras["backdrop"] = json_or_null(info.backdrop);
    extras["cast"] = json_or_null(info.cast);
    extras["director"] = json_or_null(info.director);
    extras["trailer"] = json_or_null(info.trailer);
    return extras.dump();
}

void store_movie_info(Connection& conn, const std::string& id, const MovieInfo& info) {
    // Each COALESCE keeps the stored column when its parameter is NULL. extra_json has no COALESCE
    // and is replaced whole on every call.
    Statement s = conn.cached(
        "UPDATE vod_movies SET plot=COALESCE(?2, plot), duration_secs=COALESCE(?3, duration_secs), "
        "genre=COALESCE(?4, genre), tmdb_id=COALESCE(?5, tmdb_id), year=COALESCE(?6, year), extra_json=?7, "
        "rating=COALESCE(?8, rating) WHERE id=?1");
    s.bind(1, id).bind(2, info.plot).bind(3, info.duration_secs).bind(4, info.genre).bind(5, info.tmdb_id);
    s.bind(6, info.year).bind(7, movie_extras_json(info));
    if (info.rating) s.bind(8, *info.rating);
    else s.bind(8, nullptr);
    s.run();
}

// Copies the same six fields that store_movie_info coalesces, so the returned film matches what
// was stored; backdrop, cast, director and trailer are not merged.
Movie merge_movie_info(Movie m, const MovieInfo& info) {
    if (info.plot) m.plot = info.plot;
    if (info.duration_secs) m.duration_secs = info.duration_secs;
    if (info.genre) m.genre = info.genre;
    if (info.tmdb_id) m.tmdb_id = info.tmdb_id;
    if (info.year) m.year = info.year;
    if (info.rating) m.rating = info.rating;
    return m;
}

std::optional<std::int64_t> series_fetched_at(Connection& conn, const std::string& series_id) {
    Statement s = conn.cached("SELECT fetched_at FROM series_info_cache WHERE series_id=?1");
    s.bind(1, series_id);
    if (!s.step()) return std::nullopt;
    return s.int64(0);
}

void store_series_refresh(Connection& conn, const std::string& series_id, const std::string& playlist_id,
                          const std::vector<FetchedEpisode>& episodes, const std::optional<SeriesInfo>& info,
                          const std::optional<std::string>& first_season_tmdb_id, std::int64_t now) {
    Transaction tx(conn);
    // With no fetched episodes the stored ones stay and fetched_at is not stamped. An empty fetch
    // therefore neither wipes the list nor marks the series fresh.
    if (!episodes.empty()) {
        // Deleting first removes episodes missing from the new list, which INSERT OR REPLACE alone
        // would keep.
        Statement del = conn.cached("DELETE FROM vod_episodes WHERE series_id=?1");
        del.bind(1, series_id);
        del.run();
        Statement ins = conn.cached(
            "INSERT OR REPLACE INTO vod_episodes(id, series_id, playlist_id, episode_id, season, episode, title, "
            "plot, still, duration_secs, container_ext, air_date, rating, stream_url) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)");
        for (const auto& e : episodes) {
            // The cached statement is reset before each row so that its bindings can be reused for
            // the next insert.
            ins.reset();
            ins.bind(1, e.id).bind(2, series_id).bind(3, playlist_id).bind(4, e.episode_id).bind(5, e.season);
            ins.bind(6, e.episode).bind(7, e.title).bind(8, e.plot).bind(9, e.still).bind(10, e.duration_secs);
            ins.bind(11, e.container_ext).bind(12, e.air_date);
            if (e.rating) ins.bind(13, *e.rating);
            else ins.bind(13, nullptr);
            ins.bind(14, e.stream_url);
            ins.run();
        }
    }
    if (info) {
        Statement up = conn.cached(
            "UPDATE vod_series SET plot=COALESCE(?2,plot), genre=COALESCE(?3,genre), [cast]=COALESCE(?4,[cast]), "
            "director=COALESCE(?5,director), backdrop=COALESCE(?6,backdrop), year=COALESCE(?7,year), "
            "rating=COALESCE(?8,rating), tmdb_id=COALESCE(?9,tmdb_id), extra_json=?10 WHERE id=?1");
        up.bind(1, series_id).bind(2, info->plot).bind(3, info->genre).bind(4, info->cast).bind(5, info->director);
        up.bind(6, info->backdrop).bind(7, info->year);
        if (info->rating) up.bind(8, *info->rating);
        else up.bind(8, nullptr);
        up.bind(9, info->tmdb_id);
        Json extras = Json::object();
        // extra_json is replaced by an object holding only the trailer.
        extras["trailer"] = info->trailer;
        up.bind(10, extras.dump());
        up.run();
    }
    if (first_season_tmdb_id) {
        // Runs after the info update and fills tmdb_id only while it is still NULL, so a tmdb_id
        // from the info wins over the first season's.
        Statement up = conn.cached("UPDATE vod_series SET tmdb_id=COALESCE(tmdb_id, ?2) WHERE id=?1");
        up.bind(1, series_id).bind(2, *first_season_tmdb_id);
        up.run();
    }
    if (!episodes.empty()) {
        Statement cache = conn.cached("INSERT OR REPLACE INTO series_info_cache(series_id, fetched_at) VALUES(?1,?2)");
        cache.bind(1, series_id).bind(2, now);
        cache.run();
    }
    tx.commit();
}

std::optional<std::int64_t> episode_duration_from_text(const std::string& text) {
    auto p = decimal_pieces(text);
    switch (p.size()) {
        // Bad pieces are dropped before counting, so "1:x" yields one piece and gives 1, and "90"
        // gives 90 seconds.
        case 1: return p[0];
        case 2: return p[0] * 60 + p[1];
        case 3: return p[0] * 3600 + p[1] * 60 + p[2];
        default: return std::nullopt;
    }
}

}  // namespace orvane
