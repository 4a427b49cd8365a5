// Favourites, watch history, resume points and continue-watching per
// profile, against a real database file.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"

namespace orvane::testing {
namespace {

// Playlists A and B with three films, A::m2 among them marked adult, plus one series A::s1 whose
// single episode is season 1, episode 3.
class FavoritesHistory : public CatalogueTest {
protected:
    FavoritesHistory() {
        app.add_playlist("A", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.add_playlist("B", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.exec("INSERT INTO vod_movies(id,playlist_id,stream_id,name,name_folded,poster,seq,is_adult) VALUES"
                 "('A::m1','A','m1','Alpha','alpha','p1.jpg',1,0),('A::m2','A','m2','Hot','hot',NULL,2,1),"
                 "('B::m3','B','m3','Gamma','gamma',NULL,1,0)");
        app.exec("INSERT INTO vod_series(id,playlist_id,series_id,name,name_folded,cover,seq) VALUES"
                 "('A::s1','A','s1','Les Voisins','les voisins','c.jpg',1)");
        app.exec("INSERT INTO vod_episodes(id,series_id,playlist_id,episode_id,season,episode,title) VALUES"
                 "('A::e1','A::s1','A','e1',1,3,'Pilote')");
    }
    // Reads an item's sort_order through the fixture's count query.
    std::int64_t sort_order(const std::string& item) {
        return app.count("SELECT sort_order FROM favorites WHERE item_id='" + item + "'");
    }
};

// Favourites are numbered from 1 per kind, in toggle order and across playlists.
// set_favorite_order then renumbers from 0 in list order, and an id that is not a favourite, such
// as A::none, does not break the call.
TEST_F(FavoritesHistory, ToggleNumbersPerKindAcrossPlaylists) {
    EXPECT_EQ(call("toggle_favorite", {{"kind", "movie"}, {"itemId", "A::m1"}}), true);
    EXPECT_EQ(sort_order("A::m1"), 1);
    EXPECT_EQ(call("toggle_favorite", {{"kind", "movie"}, {"itemId", "B::m3"}}), true);
    EXPECT_EQ(sort_order("B::m3"), 2);
    call("set_favorite_order", {{"kind", "movie"}, {"ids", {"B::m3", "A::m1", "A::none"}}});
    EXPECT_EQ(sort_order("B::m3"), 0);
    EXPECT_EQ(sort_order("A::m1"), 1);
    // Series favourites are numbered on their own, so the first series again gets 1 even though
    // films use 0 and 1.
    EXPECT_EQ(call("toggle_favorite", {{"kind", "series"}, {"itemId", "A::s1"}}), true);
    EXPECT_EQ(sort_order("A::s1"), 1);
    EXPECT_EQ(call("toggle_favorite", {{"kind", "movie"}, {"itemId", "A::m1"}}), false);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM favorites WHERE item_id='A::m1'"), 0);
    EXPECT_TRUE(call("set_favorite_order", {{"kind", "movie"}, {"ids", Json::array()}}).is_null());
    // The playlist part names no playlist: the foreign key refuses it.
    EXPECT_NE(error("toggle_favorite", {{"kind", "movie"}, {"itemId", "nothing"}}).find("FOREIGN KEY"),
              std::string::npos);
    // Another profile has its own marks.
    use_profile("p2");
    // Profile p2 gets its own row, so B::m3 now has two favourite rows, one per profile.
    EXPECT_EQ(call("toggle_favorite", {{"kind", "movie"}, {"itemId", "B::m3"}}), true);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM favorites WHERE item_id='B::m3'"), 2);
}

// With adult content locked, toggling the adult film is refused with the parental-control message,
// while a normal film can still be toggled.
TEST_F(FavoritesHistory, AdultItemsCannotBeToggledWhileHidden) {
    lock_adult_content();
    EXPECT_EQ(error("toggle_favorite", {{"kind", "movie"}, {"itemId", "A::m2"}}),
              "Contenu réservé aux adultes : déverrouillez le contrôle parental");
    EXPECT_EQ(call("toggle_favorite", {{"kind", "movie"}, {"itemId", "A::m1"}}), true);
}

// With a 1000 s duration, 920 s is not finished but 921 s is. A zero duration is never finished,
// and a later, lower position clears the finished mark again.
TEST_F(FavoritesHistory, ProgressFinishedRuleAndResumePoint) {
    struct Case {
        double position, duration;
        int finished;
    };
    for (const Case& c : {Case{920, 1000, 0}, Case{921, 1000, 1}, Case{5, 0, 0}, Case{10, 1000, 0}}) {
        call("set_progress", {{"kind", "movie"}, {"itemId", "A::m1"}, {"position", c.position}, {"duration", c.duration}});
        EXPECT_EQ(app.count("SELECT finished FROM history WHERE item_id='A::m1'"), c.finished) << c.position;
    }
    // get_progress returns [position, duration] from the last report, here the final 10 of 1000.
    EXPECT_EQ(call("get_progress", {{"kind", "movie"}, {"itemId", "A::m1"}}), Json::array({10.0, 1000.0}));
    // Marking a film watched sets finished but keeps the stored position and duration.
    call("set_watched", {{"kind", "movie"}, {"itemId", "A::m1"}, {"watched", true}});
    EXPECT_EQ(app.rows("SELECT position_secs, duration_secs, finished FROM history WHERE item_id='A::m1'"),
              std::vector<std::string>{"10.0|1000.0|1"});
    call("set_watched", {{"kind", "movie"}, {"itemId", "A::m1"}, {"watched", false}});
    // Marking it unwatched removes the resume point, so get_progress returns null.
    EXPECT_TRUE(call("get_progress", {{"kind", "movie"}, {"itemId", "A::m1"}}).is_null());
    // A position sent as a string is rejected with an "invalid" error.
    EXPECT_NE(error("set_progress", {{"kind", "movie"}, {"itemId", "A::m1"}, {"position", "1"}, {"duration", 2}}).find("invalid"),
              std::string::npos);
}

TEST_F(FavoritesHistory, ContinueWatchingListsUnfinishedFilmsAndEpisodes) {
    // Reports progress and then overwrites watched_at, so that the newest-first order is fixed by
    // the given times.
    auto report = [&](const std::string& kind, const std::string& id, double pos, double dur, std::int64_t at) {
        call("set_progress", {{"kind", kind}, {"itemId", id}, {"position", pos}, {"duration", dur}});
        app.exec("UPDATE history SET watched_at=" + std::to_string(at) + " WHERE item_id='" + id + "'");
    };
    report("movie", "A::m1", 100, 1000, 50);
    report("episode", "A::e1", 60, 1200, 60);
    report("movie", "A::m2", 10, 100, 40);
    report("movie", "B::m3", 1, 1, 70);      // finished
    report("live", "A::c1", 0, 0, 80);       // live never
    report("movie", "A::gone", 10, 100, 90);  // film no longer in the catalogue
    // Null playlistId and limit act as absent. Newest first, the rows that count are A::gone (90),
    // A::e1 (60), A::m1 (50) and A::m2 (40). The finished film and the live channel are never
    // listed, and A::gone is dropped for having no catalogue row.
    Json all = call("continue_watching", {{"playlistId", nullptr}, {"limit", nullptr}});
    EXPECT_EQ(ids(all), (std::vector<std::string>{"e1", "m1", "m2"}));
    // An episode is named with its series name plus a two-digit season and episode, and it takes
    // the series cover as its image.
    EXPECT_EQ(all[0].at("name"), "Les Voisins - S01E03");
    EXPECT_EQ(all[0].at("image"), "c.jpg");
    EXPECT_EQ(all[0].at("seriesId"), "A::s1");
    EXPECT_EQ(all[1].at("seriesId"), nullptr);
    std::vector<std::string> keys;
    for (auto it = all[0].begin(); it != all[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"itemId", "kind", "playlistId", "watchedAt", "positionSecs", "durationSecs",
                                              "finished", "name", "image", "seriesId", "season", "episode"}));
    // The limit counts the row of the removed film.
    EXPECT_EQ(ids(call("continue_watching", {{"limit", 3}})), (std::vector<std::string>{"e1", "m1"}));
    // Taking rows newest first, limit 3 takes A::gone, A::e1 and A::m1, then drops A::gone. A
    // negative limit means no limit.
    EXPECT_EQ(call("continue_watching", {{"limit", -1}}).size(), 3u);
    // Playlist B's only entry is finished, so nothing is listed.
    EXPECT_EQ(call("continue_watching", {{"playlistId", "B"}}).size(), 0u);
    lock_adult_content();
    // After the lock the adult film m2 drops out.
    EXPECT_EQ(ids(call("continue_watching", Json::object())), (std::vector<std::string>{"e1", "m1"}));
    use_profile("p2");
    EXPECT_EQ(call("continue_watching", Json::object()).size(), 0u);
}

// clear_history touches only the current profile. With p2 current, only p2's live row goes, and
// main's live and movie rows stay. With no kind given, every kind of main is cleared.
TEST_F(FavoritesHistory, ClearHistoryByKindAndProfile) {
    call("set_progress", {{"kind", "live"}, {"itemId", "A::c1"}, {"position", 0}, {"duration", 0}});
    call("set_progress", {{"kind", "movie"}, {"itemId", "A::m1"}, {"position", 5}, {"duration", 10}});
    use_profile("p2");
    call("set_progress", {{"kind", "live"}, {"itemId", "A::c1"}, {"position", 0}, {"duration", 0}});
    call("clear_history", {{"kind", "live"}});
    EXPECT_EQ(app.rows("SELECT profile_id, kind FROM history ORDER BY profile_id, kind"),
              (std::vector<std::string>{"main|live", "main|movie"}));
    use_profile("main");
    call("clear_history", Json::object());
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM history"), 0);
}

}  // namespace
}  // namespace orvane::testing
