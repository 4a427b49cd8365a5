/*
 * Turns a panel's series-info answer into optional series columns and a flat list of episode rows.
 * The "info" object goes through the same reader as a series list entry, with the requested series
 * id filled in so that the reader does not drop it. Episodes come grouped by season, either as an
 * object keyed by season or as an array of season lists. Each episode object with an id becomes
 * one row, and the rows are then stable-sorted by season and episode.
 */
#include "providers/xtream/xtream_series_info.h"

#include <algorithm>

#include "providers/xtream/xtream.h"

namespace orvane {

namespace {

// A season key such as "2"; "S2" and other texts read as none.
std::optional<std::int64_t> decimal(const std::string& text) {
    // An optional sign is skipped. More than 18 digits is refused so that stoll cannot overflow, a
    // lone sign gives none, and any non-digit such as in "S2" gives none.
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i >= text.size() || text.size() - i > 18) return std::nullopt;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
    return std::stoll(text);
}

FetchedEpisode read_episode(const Json& e, const std::string& season_key, const std::string& playlist_id,
                            const std::string& id) {
    // A missing "info" reads as an empty object, so the lookups below simply give none.
    static const Json kNone = Json::object();
    auto info_it = e.find("info");
    const Json& info = info_it != e.end() ? *info_it : kNone;
    FetchedEpisode f;
    f.episode_id = id;
    f.id = playlist_id + "::" + id;
    // The episode's own "season" wins, then the group key (for example "2"), and otherwise season
    // 1.
    if (auto season = json_i64(e, "season")) {
        f.season = *season;
    } else {
        f.season = decimal(season_key).value_or(1);
    }
    f.episode = json_i64(e, "episode_num").value_or(0);
    // The fallback title uses the episode number, so it reads "Épisode 0" when no number is given.
    f.title = json_text(e, "title").value_or("Épisode " + std::to_string(f.episode));
    f.plot = json_text(info, "plot");
    f.still = json_text(info, "movie_image");
    if (!f.still) f.still = json_text(info, "cover_big");
    f.duration_secs = json_i64(info, "duration_secs");
    if (!f.duration_secs) {
        // Without "duration_secs", the duration is derived from the "duration" text.
        if (auto text = json_text(info, "duration")) f.duration_secs = episode_duration_from_text(*text);
    }
    f.container_ext = json_text(e, "container_extension");
    f.air_date = json_text(info, "releasedate");
    if (!f.air_date) f.air_date = json_text(info, "release_date");
    f.rating = json_f64(info, "rating");
    return f;
}

}  // namespace

XtreamSeriesAnswer read_xtream_series_answer(const Json& answer, const std::string& playlist_id,
                                             const std::string& provider_series_id) {
    XtreamSeriesAnswer out;
    if (!answer.is_object()) return out;
    // A null "info" counts as an empty object, so the series id alone still yields a SeriesInfo.
    // Any other type is skipped.
    if (auto it = answer.find("info"); it != answer.end() && (it->is_object() || it->is_null())) {
        Json info = it->is_null() ? Json::object() : *it;
        // The series id is filled in on a copy because read_xtream_series_item drops an object
        // whose series_id is missing or unreadable.
        if (!info.contains("series_id") || json_text(info, "series_id") == std::nullopt)
            info["series_id"] = provider_series_id;
        if (auto item = read_xtream_series_item(info)) {
            SeriesInfo s;
            s.plot = item->plot;
            s.genre = item->genre;
            s.cast = item->cast;
            s.director = item->director;
            s.backdrop = item->backdrop;
            s.year = item->year;
            s.rating = item->rating;
            s.tmdb_id = item->tmdb_id;
            s.trailer = item->youtube_trailer;
            out.info = std::move(s);
        }
    }
    std::vector<std::pair<std::string, const Json*>> seasons;
    if (auto it = answer.find("episodes"); it != answer.end()) {
        if (it->is_object()) {
            for (auto s = it->begin(); s != it->end(); ++s) seasons.emplace_back(s.key(), &s.value());
        } else if (it->is_array()) {
            // An array of seasons is numbered by position, starting at 1.
            for (std::size_t i = 0; i < it->size(); ++i) seasons.emplace_back(std::to_string(i + 1), &(*it)[i]);
        }
    }
    // A season that is not an array is skipped without notice, and so is an episode that is not an
    // object or has no id.
    for (const auto& [key, list] : seasons) {
        if (!list->is_array()) continue;
        for (const auto& e : *list) {
            if (!e.is_object()) continue;
            auto id = json_text(e, "id");
            if (!id) continue;
            out.episodes.push_back(read_episode(e, key, playlist_id, *id));
        }
    }
    // The sort is stable, so episodes with the same season and number keep the panel's order.
    std::stable_sort(out.episodes.begin(), out.episodes.end(), [](const FetchedEpisode& a, const FetchedEpisode& b) {
        return a.season != b.season ? a.season < b.season : a.episode < b.episode;
    });
    return out;
}

}  // namespace orvane
