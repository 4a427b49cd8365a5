// The series detail of the catalogue takes TMDB's episode details when a
// key is set.
#include <gtest/gtest.h>

#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "metadata/metadata_test_support.h"

namespace orvane {
namespace {

TEST(SeriesDetailFill, ShowsTmdbEpisodeTitles) {
    testing::MetadataApp t;
    fake::FakeServer server;
    fake::XtreamPanel panel(server);
    t.app.add_playlist("X", "xtream", panel.server_url(), "user", "pass");
    t.app.exec("INSERT INTO vod_series(id,playlist_id,series_id,name,name_folded,seq,tmdb_id) VALUES"
               "('X::9','X','9','Série','serie',1,'555')");
    panel.set_json("get_series_info", Json::parse(R"({"info":{"tmdb_id":"1399"},"episodes":{
        "1":[{"id":"11","episode_num":1},{"id":"12","episode_num":2,"title":"Le retour","info":{"plot":"p"}}],
        "2":[{"id":"21","episode_num":1}]}})"));
    t.services.answer("/3/tv/1399/season/1", R"({"episodes":[{"episode_number":1,"name":"Winter Is Coming",
        "overview":"Ov"},{"episode_number":2,"name":"The Kingsroad"}]})");
    t.services.answer("/3/tv/1399/season/2", R"({"episodes":[{"episode_number":1,"name":"The North Remembers"}]})");

    // Without a key the provider's rows stand.
    Json detail = t.ok("get_series_detail", {{"id", "X::9"}, {"force", true}});
    ASSERT_EQ(detail.at(1).size(), 3u);
    EXPECT_EQ(detail[1][0]["title"], "Épisode 1");
    EXPECT_TRUE(t.services.requests().empty());

    t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "k3y"; });
    detail = t.ok("get_series_detail", {{"id", "X::9"}, {"force", true}});
    EXPECT_EQ(detail[1][0]["title"], "Winter Is Coming");
    EXPECT_EQ(detail[1][0]["plot"], "Ov");
    EXPECT_EQ(detail[1][1]["title"], "Le retour");
    EXPECT_EQ(detail[1][1]["plot"], "p");
    EXPECT_EQ(detail[1][2]["title"], "The North Remembers");
    // The series info's TMDB id wins over the stored one; each season once.
    EXPECT_EQ(t.services.requests("/3/tv/1399/season/1").size(), 1u);
    EXPECT_EQ(t.services.requests("/3/tv/1399/season/2").size(), 1u);
    EXPECT_TRUE(t.services.requests("/3/tv/555/season/1").empty());
}

}  // namespace
}  // namespace orvane
