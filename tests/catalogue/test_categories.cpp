// Live and film or series categories with their counts, against a real
// database file.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"

namespace orvane::testing {
namespace {

// Playlist P has four live categories: "mix" is a child of "news" and "empty" has no channel. The
// fifth channel field marks adult channels and the sixth marks archive channels, as the filtered
// counts below show.
class Categories : public CatalogueTest {
protected:
    Categories() {
        app.add_playlist("P", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.exec("INSERT INTO live_categories(playlist_id,category_id,name,parent_id,seq) VALUES"
                 "('P','news','News',NULL,0),('P','xxx','Adult',NULL,1),('P','mix','Mix','news',2),"
                 "('P','empty','Empty',NULL,3)");
        add_channels("P", {{"a", "A", "news", 1, 0, 1},
                           {"b", "B", "news", 2},
                           {"c", "C", "xxx", 3, 1, 1},
                           {"d", "D", "mix", 4, 1},
                           {"e", "E", "mix", 5, 0}});
        app.exec("INSERT INTO vod_categories(playlist_id,kind,category_id,name,seq) VALUES"
                 "('P','movie','m1','Films',0),('P','movie','m2','Adult films',1),('P','series','s1','Séries',0)");
        app.exec("INSERT INTO vod_movies(id,playlist_id,stream_id,name,name_folded,category_id,seq,is_adult) VALUES"
                 "('P::1','P','1','x','x','m1',1,0),('P::2','P','2','y','y','m2',2,1)");
    }
    // Turns each category into "id=count", so that a whole list, order included, is checked in one
    // expectation.
    static std::vector<std::string> counts(const Json& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.at("categoryId").get<std::string>() + "=" + i.at("count").dump());
        return out;
    }
};

TEST_F(Categories, LiveCountsWithAndWithoutFilters) {
    Json all = call("get_live_categories", {{"playlistId", "P"}});
    // Categories come in seq order, and mix's channels are not added into its parent news.
    EXPECT_EQ(counts(all), (std::vector<std::string>{"news=2", "xxx=1", "mix=2", "empty=0"}));
    EXPECT_EQ(all[0], Json::parse(R"({"categoryId":"news","name":"News","parentId":null,"count":2})"));
    EXPECT_EQ(all[2].at("parentId"), "news");
    // With archiveOnly, only news (channel a) and xxx (channel c) remain; mix and empty drop out.
    EXPECT_EQ(counts(call("get_live_categories", {{"playlistId", "P"}, {"archiveOnly", true}})),
              (std::vector<std::string>{"news=1", "xxx=1"}));
    // Once adult content is locked, xxx is gone and mix counts only its non-adult channel e. A
    // null archiveOnly acts as no filter, so empty=0 shows again.
    lock_adult_content();
    EXPECT_EQ(counts(call("get_live_categories", {{"playlistId", "P"}, {"archiveOnly", nullptr}})),
              (std::vector<std::string>{"news=2", "mix=1", "empty=0"}));
    // Hidden channels and hidden categories still count.
    call("set_channel_hidden", {{"playlistId", "P"}, {"channelId", "P::a"}, {"hidden", true}});
    EXPECT_EQ(counts(call("get_live_categories", {{"playlistId", "P"}}))[0], "news=2");
    // An unknown playlist gives an empty array, not an error.
    EXPECT_EQ(call("get_live_categories", {{"playlistId", "none"}}), Json::array());
}

TEST_F(Categories, VodCountsAndStalkerTotals) {
    // Each film category holds one film. The series category holds no rows, and "episode" is not a
    // category kind, so it lists nothing.
    EXPECT_EQ(counts(call("get_vod_categories", {{"playlistId", "P"}, {"kind", "movie"}})),
              (std::vector<std::string>{"m1=1", "m2=1"}));
    EXPECT_EQ(counts(call("get_vod_categories", {{"playlistId", "P"}, {"kind", "series"}})),
              (std::vector<std::string>{"s1=0"}));
    EXPECT_EQ(call("get_vod_categories", {{"playlistId", "P"}, {"kind", "episode"}}), Json::array());
    // The stored portal page total of 420 for movie category m1 becomes that category's count.
    // After the lock, m2, whose only film is adult, is gone.
    app.exec("INSERT INTO stalker_pages(playlist_id,kind,category_id,sort,search,page,total_items,page_size,fetched_at) "
             "VALUES('P','movie','m1','added','',1,420,14,0)");
    lock_adult_content();
    EXPECT_EQ(counts(call("get_vod_categories", {{"playlistId", "P"}, {"kind", "movie"}})),
              (std::vector<std::string>{"m1=420"}));
}

}  // namespace
}  // namespace orvane::testing
