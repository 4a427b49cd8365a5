// Film and series details filled from the fake panel and the fake portal,
// against a real database file.
#include <gtest/gtest.h>

#include "catalogue/vod_detail.h"
#include "catalogue_fixture.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"
#include "fakes/fake_xtream.h"

namespace orvane::testing {
namespace {

// The fixture sets up an xtream playlist "X" on a fake panel, with two films (the second flagged
// adult) and one series carrying tmdb id 555.
class XtreamDetails : public CatalogueTest {
protected:
    // panel is constructed on server, so server must stay declared above panel: members are
    // initialised in declaration order.
    XtreamDetails() : panel(server) {
        app.add_playlist("X", "xtream", panel.server_url(), "user", "pass");
        app.exec("INSERT INTO vod_movies(id,playlist_id,stream_id,name,name_folded,seq,is_adult) VALUES"
                 "('X::7','X','7','Film','film',1,0),('X::8','X','8','Hot','hot',2,1)");
        app.exec("INSERT INTO vod_series(id,playlist_id,series_id,name,name_folded,seq,tmdb_id) VALUES"
                 "('X::9','X','9','Série','serie',1,'555')");
    }
    // get_series_detail answers a two-element array, with the series object at [0] and its episode
    // list at [1].
    Json detail(bool force = false) { return call("get_series_detail", {{"id", "X::9"}, {"force", force}}); }
    // Each row comes back as its fields joined by "|", with "∅" for NULL.
    std::vector<std::string> episode_rows() {
        return app.rows("SELECT id, season, episode, title, duration_secs FROM vod_episodes ORDER BY season, episode");
    }
    fake::FakeServer server;
    fake::XtreamPanel panel;
};

TEST_F(XtreamDetails, FilmFillInFromThePanel) {
    // "01:45:00" is 3600 + 45*60 = 6300 seconds. The release date gives year "2019". The numeric
    // tmdb_id 42 comes back as the string "42". An empty plot stays "" rather than becoming null.
    panel.set_json("get_vod_info", Json::parse(R"({"info":{"plot":"","duration":"01:45:00","genre":"Drame",
        "tmdb_id":42,"releasedate":"2019-05-01","rating":"7.5","backdrop_path":["b.jpg"],"actors":"A, B",
        "director":"D","youtube_trailer":"yt"}})"));
    Json movie = call("get_movie", {{"id", "X::7"}, {"fetchInfo", true}});
    EXPECT_EQ(movie.at("plot"), "");
    EXPECT_EQ(movie.at("durationSecs"), 6300);
    EXPECT_EQ(movie.at("tmdbId"), "42");
    EXPECT_EQ(movie.at("year"), "2019");
    EXPECT_EQ(movie.at("rating"), 7.5);
    // The extras come from the same answer, and backdrop takes the first entry of backdrop_path.
    EXPECT_EQ(call("get_vod_extra", {{"kind", "movie"}, {"id", "X::7"}}),
              Json::parse(R"({"backdrop":"b.jpg","cast":"A, B","director":"D","trailer":"yt"})"));
    // Plot and duration are stored now: no second request, fetchInfo absent or not.
    const auto asked = panel.requests("get_vod_info").size();
    call("get_movie", {{"id", "X::7"}});
    EXPECT_EQ(panel.requests("get_vod_info").size(), asked);
    // The request names the film by its stream_id "7", not by the row id "X::7".
    EXPECT_EQ(panel.requests("get_vod_info").back().param("vod_id"), "7");
    // An unknown id gives null even when fetchInfo asks the panel. A movie id asked for as a
    // series also gives null.
    EXPECT_TRUE(call("get_movie", {{"id", "X::none"}, {"fetchInfo", true}}).is_null());
    EXPECT_TRUE(call("get_vod_extra", {{"kind", "series"}, {"id", "X::7"}}).is_null());
}

TEST_F(XtreamDetails, FilmInfoReadingRules) {
    struct Case {
        const char* answer;
        std::optional<std::int64_t> duration;
        std::optional<std::string> year;
        std::optional<std::string> plot;
    };
    // Each case is read straight by read_movie_info, without the panel. A two-part "105:00" gives
    // no duration.
    const std::vector<Case> cases = {
        {R"({"info":{"duration":"105:00"}})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"info":{"duration":"1:x:5:9","releasedate":"99"}})", 3909, std::nullopt, std::nullopt},
        {R"({"info":{"duration_secs":60,"releasedate":null,"release_date":"2001-01-01"}})", 60, std::nullopt, std::nullopt},
        {R"({"description":"d","release_date":"2001"})", std::nullopt, "2001", "d"},
        {R"({"info":[]})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"info":{"plot":5,"description":"d"}})", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        MovieInfo info = read_movie_info(Json::parse(c.answer));
        EXPECT_EQ(info.duration_secs, c.duration) << c.answer;
        EXPECT_EQ(info.year, c.year) << c.answer;
        EXPECT_EQ(info.plot, c.plot) << c.answer;
    }
    // The result is compared as exact text, so the key order and the null spelling of all four
    // extras count.
    EXPECT_EQ(movie_extras_json(read_movie_info(Json::parse(R"({"info":[]})"))),
              R"({"backdrop":null,"cast":null,"director":null,"trailer":null})");
}

TEST_F(XtreamDetails, FilmOfAFailingPanelIsAnsweredAsStored) {
    // A body that is not JSON is not an error for a film: the stored row is answered, with plot
    // still null.
    panel.set_body("get_vod_info", "not json");
    Json movie = call("get_movie", {{"id", "X::7"}, {"fetchInfo", true}});
    EXPECT_EQ(movie.at("plot"), nullptr);
    EXPECT_EQ(movie.at("name"), "Film");
    // Once adult content is locked, the adult film X::8 answers null even with fetchInfo.
    lock_adult_content();
    EXPECT_TRUE(call("get_movie", {{"id", "X::8"}, {"fetchInfo", true}}).is_null());
}

TEST_F(XtreamDetails, SeriesFromAnObjectOfSeasons) {
    // Seasons arrive as an object keyed "2", "1" and "S3". The entry without an id is dropped, and
    // rows are ordered by season and then episode.
    panel.set_json("get_series_info", Json::parse(R"({
        "info":{"plot":"Intrigue","genre":"Drame","backdrop_path":["bd.jpg"],"releaseDate":"2010-02-03",
                "rating_5based":4,"youtube_trailer":{"k":1}},
        "episodes":{"2":[{"id":"21","episode_num":1,"title":"Retour","info":{"duration":"45:30","plot":"p"}}],
                    "1":[{"id":"12","episode_num":2,"info":{"duration":"2700"}},
                         {"id":"11","episode_num":"1","season":1,"info":{"duration":"1:02:03:04"}},
                         {"episode_num":3}],
                    "S3":[{"id":"31"}]}})"));
    Json d = detail();
    ASSERT_TRUE(d.is_array());
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].at("plot"), "Intrigue");
    EXPECT_EQ(d[0].at("year"), "2010");
    // rating_5based 4 is doubled to 8.0.
    EXPECT_EQ(d[0].at("rating"), 8.0);
    EXPECT_EQ(d[0].at("backdrop"), "bd.jpg");
    // The "S3" entry lands in season 1 with episode 0 and the default title "Épisode 0". "2700" is
    // kept as seconds and "45:30" becomes 45*60 + 30 = 2730. "1:02:03:04" gives no duration.
    EXPECT_EQ(episode_rows(), (std::vector<std::string>{"X::31|1|0|Épisode 0|∅", "X::11|1|1|Épisode 1|∅",
                                                        "X::12|1|2|Épisode 2|2700", "X::21|2|1|Retour|2730"}));
    // A trailer that is an object, not a string, is passed through unchanged.
    EXPECT_EQ(call("get_vod_extra", {{"kind", "series"}, {"id", "X::9"}}), Json::parse(R"({"trailer":{"k":1}})"));
    std::vector<std::string> keys;
    // The episode object's keys must come out in exactly this order, so adding or moving a field
    // fails here.
    for (auto it = d[1][0].begin(); it != d[1][0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "seriesId", "episodeId", "season", "episode", "title", "plot",
                                              "still", "durationSecs", "containerExt", "airDate", "rating", "progress",
                                              "finished", "watchedAt"}));
    // Fresh for six hours: no request; force asks again.
    const auto asked = panel.requests("get_series_info").size();
    detail();
    EXPECT_EQ(panel.requests("get_series_info").size(), asked);
    // 21540 s is one minute short of six hours (21600 s), so the cache is still fresh and no
    // request goes out.
    app.exec("UPDATE series_info_cache SET fetched_at=fetched_at-21540");
    detail();
    EXPECT_EQ(panel.requests("get_series_info").size(), asked);
    detail(true);
    EXPECT_EQ(panel.requests("get_series_info").size(), asked + 1);
    // The series is asked for by its series_id "9", not by its row id.
    EXPECT_EQ(panel.requests("get_series_info").back().param("series_id"), "9");
}

TEST_F(XtreamDetails, SeriesFromAnArrayOfSeasonsWithProgress) {
    // With seasons as an array, index 0 is season 1. Season 2 holds id "b" twice, and only the
    // later entry (episode 2, "Later") is kept as a row.
    panel.set_json("get_series_info", Json::parse(R"({"info":[],"episodes":[[{"id":"a","episode_num":1}],
        [{"id":"b","episode_num":1},{"id":"b","episode_num":2,"title":"Later"}]]})"));
    // Progress is set on "X::a", the row id the detail then stores for that episode, so 50/100
    // shows as 0.5.
    call("set_progress", {{"kind", "episode"}, {"itemId", "X::a"}, {"position", 50}, {"duration", 100}});
    Json d = detail();
    EXPECT_EQ(d[0].at("plot"), nullptr);
    EXPECT_EQ(episode_rows(), (std::vector<std::string>{"X::a|1|1|Épisode 1|∅", "X::b|2|2|Later|∅"}));
    EXPECT_EQ(d[1][0].at("progress"), 0.5);
    EXPECT_TRUE(d[1][0].at("watchedAt").is_number_integer());
    EXPECT_EQ(d[1][1].at("progress"), nullptr);
    // Repeated fetches keep a single cache row for the series.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM series_info_cache"), 1);
}

TEST_F(XtreamDetails, AnAnswerWithoutEpisodesKeepsTheStoredOnes) {
    panel.set_json("get_series_info", Json::parse(R"({"episodes":{"1":[{"id":"a","episode_num":1}]}})"));
    detail();
    // A fetched_at of 1 lets the test see afterwards that the stamp was left unchanged. count()
    // here reads that single value itself.
    app.exec("UPDATE series_info_cache SET fetched_at=1");
    // An empty episode array, an auth answer with no episodes, and a bare array each keep the one
    // stored episode and do not renew the stamp.
    for (const char* empty : {R"({"info":{},"episodes":[]})", R"({"user_info":{"auth":0}})", R"([])"}) {
        panel.set_json("get_series_info", Json::parse(empty));
        Json d = detail(true);
        EXPECT_EQ(d[1].size(), 1u) << empty;
        EXPECT_EQ(app.count("SELECT fetched_at FROM series_info_cache"), 1) << empty;
    }
}

TEST_F(XtreamDetails, FailingPanelWithAndWithoutCache) {
    panel.set_body("get_series_info", "<html>");
    const std::string err = error("get_series_detail", {{"id", "X::9"}, {"force", false}});
    // With no cache, a failing panel gives an error text. rfind(prefix, 0) == 0 is a starts-with
    // test.
    EXPECT_EQ(err.rfind("Xtream series info request failed: ", 0), 0u) << err;
    // Once a cache row exists, even an old one, the stored series is answered instead of the
    // error.
    app.exec("INSERT INTO series_info_cache(series_id, fetched_at) VALUES('X::9', 1)");
    EXPECT_EQ(detail()[0].at("name"), "Série");
    // An unknown id and a locked adult series both answer [null,[]].
    EXPECT_EQ(call("get_series_detail", {{"id", "X::none"}}), Json::parse("[null,[]]"));
    app.exec("UPDATE vod_series SET is_adult=1");
    lock_adult_content();
    EXPECT_EQ(detail(), Json::parse("[null,[]]"));
}

// The fixture sets up a Stalker playlist "S" on a fake portal, with a MAC address and one series
// whose portal id is 77.
class StalkerDetails : public CatalogueTest {
protected:
    StalkerDetails() : portal(server) {
        app.add_playlist("S", "stalker", portal.portal_url() + "/c/", std::nullopt, std::nullopt);
        app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF' WHERE id='S'");
        app.exec("INSERT INTO vod_series(id,playlist_id,series_id,name,name_folded,seq) VALUES"
                 "('S::s77','S','77','Feuilleton','feuilleton',1)");
        // The handler reads seasons when a request arrives, so a test may change seasons after
        // construction. Any other request, or a token other than the current one, falls through to
        // the portal.
        portal.set_handler([this](const fake::RecordedRequest& r) -> std::optional<fake::Reply> {
            // A refused token falls through to the portal's own refusal.
            if (r.param("action") != "get_ordered_list" || r.param("movie_id") != "77" ||
                r.header("Authorization") != "Bearer " + portal.current_token())
                return std::nullopt;
            fake::Reply reply;
            reply.body = Json{{"js", {{"total_items", seasons.size()}, {"data", seasons}}}}.dump();
            return reply;
        });
    }
    Json detail(bool force = false) { return call("get_series_detail", {{"id", "S::s77"}, {"force", force}}); }
    fake::FakeServer server;
    fake::StalkerPortal portal;
    // Each season's "series" array lists its episode numbers. Season 1 has a screenshot and tmdb
    // "0", season 2 has tmdb "808".
    Json seasons = Json::parse(R"([{"name":"Saison 1","cmd":"c1","season_number":1,"series":[1,2,3],
        "screenshot_uri":"shot.jpg","tmdb_id":"0"},{"name":"Saison 2","cmd":"c2","season_number":2,"series":[1],
        "tmdb_id":"808"}])");
};

TEST_F(StalkerDetails, SeasonsBecomeEpisodesAndTheTokenIsRenewedOnce) {
    Json d = detail();
    // Row ids have the form "S::e<series>:<season>:<episode>", and episode_id is the same without
    // the prefix. The still comes from screenshot_uri and the stream from the season's cmd.
    EXPECT_EQ(app.rows("SELECT id, episode_id, season, episode, title, still, stream_url FROM vod_episodes "
                       "ORDER BY season, episode"),
              (std::vector<std::string>{"S::e77:1:1|77:1:1|1|1|Épisode 1|shot.jpg|c1",
                                        "S::e77:1:2|77:1:2|1|2|Épisode 2|shot.jpg|c1",
                                        "S::e77:1:3|77:1:3|1|3|Épisode 3|shot.jpg|c1",
                                        "S::e77:2:1|77:2:1|2|1|Épisode 1|∅|c2"}));
    // The series takes tmdb id "808": season 1's "0" is not used.
    EXPECT_EQ(d[0].at("tmdbId"), "808");
    EXPECT_EQ(d[1].size(), 4u);
    // Without a stored token the first handshake is not kept.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM kv WHERE key='stalker_token:S'"), 0);

    // A refused token: one new handshake, stored, and the question asked again.
    app.exec("INSERT INTO kv(key,value) VALUES('stalker_token:S','stale')");
    // Season 2 grows to two episodes, so after the renewal there are 3 + 2 = 5 rows.
    seasons[1]["series"] = Json::array({1, 2});
    detail(true);
    EXPECT_EQ(app.text("SELECT value FROM kv WHERE key='stalker_token:S'"), portal.current_token());
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM vod_episodes"), 5);
}

TEST_F(StalkerDetails, NoSeasonEvenAfterRenewalKeepsTheStoredEpisodes) {
    // The first call stores four episodes, and fetched_at is then set to 1.
    detail();
    app.exec("UPDATE series_info_cache SET fetched_at=1");
    seasons = Json::array();
    const auto before = portal.requests("handshake").size();
    Json d = detail();
    EXPECT_EQ(d[1].size(), 4u);
    EXPECT_EQ(app.count("SELECT fetched_at FROM series_info_cache"), 1);
    // An empty season list leads to one renewal, so two handshakes in all. The renewed token is
    // stored, and the four episodes and the old stamp stay.
    EXPECT_EQ(portal.requests("handshake").size(), before + 2);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM kv WHERE key='stalker_token:S'"), 1);
}

TEST_F(StalkerDetails, UnreachablePortalWithoutCacheFails) {
    portal.set_handshake_without_token(true);
    // A handshake without a token, with no cache and force set, is an error with this exact text.
    EXPECT_EQ(error("get_series_detail", {{"id", "S::s77"}, {"force", true}}), "Stalker handshake returned no token");
}

}  // namespace
}  // namespace orvane::testing
