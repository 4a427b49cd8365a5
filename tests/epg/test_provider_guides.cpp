// The provider's own guides, asked live: the Xtream day listings and short
// guide, the portal's day table and short guide, the day validation.
#include <gtest/gtest.h>

#include "core/kv.h"
#include "epg_test_support.h"
#include "fakes/fake_stalker.h"
#include "fakes/fake_xtream.h"

namespace orvane {
namespace {

// Builds one Xtream listing row with a fixed id "1". Timestamps are kept as strings so that padded
// or signed forms can be tried.
Json listing(const std::string& title, const std::string& start, const std::string& stop, const std::string& desc = "") {
    return {{"id", "1"}, {"title", title}, {"description", desc}, {"start_timestamp", start}, {"stop_timestamp", stop}};
}

// Collects the title fields in the order the command returned them.
std::vector<std::string> titles(const Json& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p["title"]);
    return out;
}

// The fixture declares only the fake server, so app, ok and error come from GuideCommands.
class ProviderGuides : public ::testing::Test, protected testing::GuideCommands {
protected:
    // One server that each test's fake panel or portal registers its routes on.
    fake::FakeServer server;
};

TEST_F(ProviderGuides, XtreamDayListingsAndShortGuide) {
    fake::XtreamPanel panel(server);
    app.add_playlist("X", "xtream", server.url(""), "user", "pass");
    app.add_playlist("M", "m3u", std::nullopt, std::nullopt, std::nullopt);
    // Both rows share stream name and fold but belong to different playlists. Only the X row leads
    // to the Xtream panel.
    app.exec("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES('X::5','X','5','C','c',0)");
    app.exec("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES('M::1','M','1','C','c',0)");
    // "TmV3cw==" is Base64 of "News".
    panel.set_json("get_simple_data_table",
                   {{"epg_listings", Json::array({listing("TmV3cw==", "100", "200", "ZGVzYw=="), listing("Touch", "200", "300"),
                                                  listing("Late", "300", "400"), listing("Bad", " 400", "500"),
                                                  listing("Signed one", "+150", "250")})}});
    // The window runs from 150 to 300. "News" (100–200) overlaps it and is kept, "Touch" (200–300)
    // is kept, and "+150" is read as 150. "Late" starts at 300, which equals to, and is left out.
    // The day string plays no part for Xtream.
    const Json day = ok("channel_day_epg", {{"channelId", "X::5"}, {"day", "ignored"}, {"from", 150}, {"to", 300}});
    EXPECT_EQ(titles(day), (std::vector<std::string>{"News", "Touch", "Signed one"}));
    EXPECT_EQ(day[0]["channelId"], "X::5");
    // The encoded description is expected back as plain text, while an empty description becomes
    // null.
    EXPECT_EQ(day[0]["description"], "desc");
    EXPECT_TRUE(day[1]["description"].is_null());
    // The short guide takes every listing of the day table, unfiltered.
    EXPECT_EQ(ok("xtream_short_epg", {{"channelId", "X::5"}}).size(), 4u);
    // An empty day table: the short guide with limit 20.
    panel.set_json("get_simple_data_table", {{"epg_listings", Json::array()}});
    panel.set_json("get_short_epg", {{"epg_listings", Json::array({listing("U2hvcnQ=", "1", "2")})}});
    EXPECT_EQ(titles(ok("xtream_short_epg", {{"channelId", "X::5"}})), (std::vector<std::string>{"Short"}));
    // The short guide is asked for only because the day table came back empty.
    ASSERT_EQ(panel.requests("get_short_epg").size(), 1u);
    EXPECT_EQ(panel.requests("get_short_epg")[0].param("limit"), "20");
    // The stream id comes from the channel row X::5, not from the channel id.
    EXPECT_EQ(panel.requests("get_short_epg")[0].param("stream_id"), "5");
    // A plain M3U list has no provider guide; missing rows have their texts.
    EXPECT_EQ(ok("xtream_short_epg", {{"channelId", "M::1"}}), Json::array());
    EXPECT_EQ(error("xtream_short_epg", {{"channelId", "nope"}}),
              "Chaîne introuvable : la liste a été mise à jour, revenez à la liste des chaînes");
}

TEST_F(ProviderGuides, PortalDayTableAndShortGuide) {
    fake::StalkerPortal portal(server);
    app.add_playlist("P", "stalker", portal.portal_url() + "/c/", std::nullopt, std::nullopt);
    // The portal playlist needs a MAC address before the portal can be asked.
    app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF' WHERE id='P'");
    app.exec("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES('P::7','P','7','C','c',0)");
    // Each of these breaks the zero-padded YYYY-MM-DD form: wrong separators, one-digit fields, or
    // a three-digit day.
    for (const char* bad : {"2024/03/15", "2024-3-5", "2024-03-150"})
        EXPECT_EQ(error("channel_day_epg", {{"channelId", "P::7"}, {"day", bad}, {"from", 0}, {"to", 1}}), "Date invalide");
    portal.set_js("epg:get_simple_data_table",
                  {{"total_items", 3}, {"max_page_items", 10}, {"cur_page", 1}, {"selected_item", 0},
                   {"data", Json::array({{{"name", "Kept"}, {"mark_archive", " 1 "}, {"start_timestamp", "100"}, {"stop_timestamp", 200}},
                                         {{"name", "NoArchive"}, {"mark_archive", 0}, {"start_timestamp", 100}, {"stop_timestamp", 200}},
                                         {{"name", "Outside"}, {"start_timestamp", 500}, {"stop_timestamp", 600}}})}});
    // "2024-13-45" passes even though month 13 does not exist, so only the form of the day is
    // checked.
    const Json day = ok("channel_day_epg", {{"channelId", "P::7"}, {"day", "2024-13-45"}, {"from", 0}, {"to", 300}});
    // "NoArchive" carries mark_archive 0 and "Outside" lies past to = 300. Only "Kept" survives,
    // with its padded string mark and its string start.
    EXPECT_EQ(titles(day), (std::vector<std::string>{"Kept"}));
    portal.set_js("itv:get_short_epg", Json::array({{{"name", "Now"}, {"start_timestamp", 1}, {"stop_timestamp", "2"}}}));
    // The portal's short guide accepts a stop given as a string.
    EXPECT_EQ(titles(ok("xtream_short_epg", {{"channelId", "P::7"}})), (std::vector<std::string>{"Now"}));
    // The handshake's token is never written back.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM kv WHERE key='stalker_token:P'"), 0);
}

}  // namespace
}  // namespace orvane
