/*
 * Stores each profile's watch history as one row per profile, item and kind. Writers upsert a row
 * with the current time and a finished flag from is_finished, or delete it. Readers return one
 * resume point, or the continue-watching list. kContinueWatchingSql builds that list by joining
 * films, episodes and series; continue_watching turns its rows into items, and
 * continue_watching_item_to_json gives their JSON form.
 */
#include "catalogue/history.h"

#include <cmath>
#include <exception>

#include "catalogue/favorites.h"
#include "core/clock.h"
#include "core/db.h"

namespace orvane {

namespace {

// NaN and infinities become null, since JSON has no such numbers.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

// An episode's name is built from its series: season 1, episode 5 of "Show" gives "Show - S01E05".
// A film or series that is gone leaves the name NULL. A NULL ?1 covers all playlists, and ?2=0
// keeps adult titles.
const char* const kContinueWatchingSql =
    "SELECT h.item_id, h.kind, h.playlist_id, h.watched_at, h.position_secs, h.duration_secs, h.finished,\n"
    "                COALESCE(m.name, s.name || ' - S' || printf('%02d', e.season) || 'E' || printf('%02d', "
    "e.episode)) AS name,\n"
    "                COALESCE(m.poster, s.cover) AS image, e.series_id, e.season, e.episode, "
    "COALESCE(m.is_adult, s.is_adult, 0) AS adult\n"
    "             FROM history h\n"
    "             LEFT JOIN vod_movies m ON m.id=h.item_id AND h.kind='movie'\n"
    "             LEFT JOIN vod_episodes e ON e.id=h.item_id AND h.kind='episode'\n"
    "             LEFT JOIN vod_series s ON s.id=e.series_id\n"
    "             WHERE h.profile_id=?4 AND h.kind IN ('movie','episode') AND h.finished=0 AND h.duration_secs>0 "
    "AND (?1 IS NULL OR h.playlist_id=?1) AND (?2=0 OR COALESCE(m.is_adult, s.is_adult, 0)=0)\n"
    "             ORDER BY h.watched_at DESC LIMIT ?3";

Json continue_watching_item_to_json(const ContinueWatchingItem& i) {
    Json out = Json::object();
    out["itemId"] = i.item_id;
    out["kind"] = i.kind;
    out["playlistId"] = i.playlist_id;
    out["watchedAt"] = i.watched_at;
    out["positionSecs"] = number(i.position_secs);
    out["durationSecs"] = number(i.duration_secs);
    out["finished"] = i.finished;
    out["name"] = i.name;
    out["image"] = i.image ? Json(*i.image) : Json(nullptr);
    out["seriesId"] = i.series_id ? Json(*i.series_id) : Json(nullptr);
    out["season"] = i.season ? Json(*i.season) : Json(nullptr);
    out["episode"] = i.episode ? Json(*i.episode) : Json(nullptr);
    return out;
}

// The share must be strictly above 0.92: 5520 of 6000 seconds is exactly 0.92 and not finished,
// while 5530 is. A duration of 0 or less is never finished and is never divided by.
bool is_finished(double position, double duration) { return duration > 0 && position / duration > 0.92; }

void history_set_progress(Connection& conn, const std::string& profile_id, const std::string& kind,
                          const std::string& item_id, double position, double duration) {
    Statement s = conn.cached(
        "INSERT INTO history(profile_id, item_id, kind, playlist_id, watched_at, position_secs, duration_secs, "
        "finished) VALUES(?8,?1,?2,?3,?4,?5,?6,?7)\n         ON CONFLICT(profile_id, item_id, kind) DO UPDATE SET "
        "watched_at=excluded.watched_at, position_secs=excluded.position_secs, "
        "duration_secs=excluded.duration_secs, finished=excluded.finished");
    // On conflict the progress, time and finished flag are replaced, while the playlist stored
    // first stays.
    s.bind(1, item_id).bind(2, kind).bind(3, playlist_of_item(item_id)).bind(4, now_unix());
    s.bind(5, position).bind(6, duration).bind(7, is_finished(position, duration) ? 1 : 0).bind(8, profile_id);
    s.run();
}

void history_set_watched(Connection& conn, const std::string& profile_id, const std::string& kind,
                         const std::string& item_id, bool watched) {
    // Marking an existing row watched sets only finished and the time, keeping its resume point; a
    // new row starts at 0 of 0.
    if (watched) {
        Statement s = conn.cached(
            "INSERT INTO history(profile_id, item_id, kind, playlist_id, watched_at, position_secs, duration_secs, "
            "finished) VALUES(?5,?1,?2,?3,?4,0,0,1) ON CONFLICT(profile_id, item_id, kind) DO UPDATE SET "
            "finished=1, watched_at=excluded.watched_at");
        s.bind(1, item_id).bind(2, kind).bind(3, playlist_of_item(item_id)).bind(4, now_unix()).bind(5, profile_id);
        s.run();
    } else {
        // Unwatching deletes the row, so its resume point goes too.
        Statement s = conn.cached("DELETE FROM history WHERE profile_id=?3 AND item_id=?1 AND kind=?2");
        s.bind(1, item_id).bind(2, kind).bind(3, profile_id);
        s.run();
    }
}

std::optional<std::pair<double, double>> history_progress(Connection& conn, const std::string& profile_id,
                                                          const std::string& kind, const std::string& item_id) {
    Statement s =
        conn.cached("SELECT position_secs, duration_secs FROM history WHERE profile_id=?3 AND item_id=?1 AND kind=?2");
    s.bind(1, item_id).bind(2, kind).bind(3, profile_id);
    // No row gives nullopt; the pair is position, then duration.
    if (!s.step()) return std::nullopt;
    return std::make_pair(s.real(0), s.real(1));
}

std::vector<ContinueWatchingItem> continue_watching(Connection& conn, const Viewer& viewer,
                                                    const std::optional<std::string>& playlist_id,
                                                    std::int64_t limit) {
    std::vector<ContinueWatchingItem> out;
    Statement s = conn.cached(kContinueWatchingSql);
    s.bind(1, playlist_id).bind(2, viewer.hide_adult ? 1 : 0).bind(3, limit).bind(4, viewer.profile_id);
    while (s.step()) {
        // A row that fails to read is skipped on its own. The list may therefore hold fewer than
        // limit items, as it may when rows are skipped for a NULL name.
        try {
            if (s.is_null(7)) continue;  // the film, episode or series is gone
            ContinueWatchingItem i;
            i.item_id = s.text(0);
            i.kind = s.text(1);
            i.playlist_id = s.text(2);
            i.watched_at = s.int64(3);
            i.position_secs = s.real(4);
            i.duration_secs = s.real(5);
            i.finished = s.int64(6) != 0;
            i.name = s.text(7);
            i.image = s.opt_text(8);
            i.series_id = s.opt_text(9);
            i.season = s.opt_int64(10);
            i.episode = s.opt_int64(11);
            out.push_back(std::move(i));
        } catch (const std::exception&) {
        }
    }
    return out;
}

void clear_history(Connection& conn, const std::string& profile_id, const std::optional<std::string>& kind) {
    // Without a kind, every kind of the profile's history is cleared.
    if (!kind) {
        Statement s = conn.cached("DELETE FROM history WHERE profile_id=?1");
        s.bind(1, profile_id);
        s.run();
    } else {
        Statement s = conn.cached("DELETE FROM history WHERE profile_id=?2 AND kind=?1");
        s.bind(1, *kind).bind(2, profile_id);
        s.run();
    }
}

}  // namespace orvane
