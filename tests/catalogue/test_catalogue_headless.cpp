// End to end through the headless transport: a panel imported by the running
// program, its channels listed with now and next from a small guide written
// beside it, one favourite, one search, one series detail.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/clock.h"
#include "core/db.h"
#include "support/setup_support.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "shell/test_headless_support.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessProcess;
using testing::ipc;
using testing::parse_url_line;
using testing::ServedUrl;
using testing::StartupScratch;

// Runs the program binary named by ORVANE_PLAYER_BIN against a fake Xtream panel. The panel serves
// 3 live and 3 series categories, 40 live streams, 5 films and 4 series, and one series info whose
// second episode has no title.
TEST(CatalogueHeadless, ImportListFavouriteSearchAndSeries) {
    if (!std::getenv("ORVANE_PLAYER_BIN")) GTEST_SKIP() << "ORVANE_PLAYER_BIN is not set";
    fake::FakeServer server;
    fake::XtreamPanel panel(server);
    panel.set_json("get_live_categories", fake::generated_categories(3));
    panel.set_json("get_series_categories", fake::generated_categories(3));
    panel.set_generated("get_live_streams", 40);
    panel.set_generated("get_vod_streams", 5);
    panel.set_generated("get_series", 4);
    panel.set_json("get_series_info", Json::parse(R"({"episodes":{"1":[{"id":"901","episode_num":1,"title":"Pilote"},
        {"id":"902","episode_num":2}]}})"));

    StartupScratch root;
    HeadlessProcess program(root.path());
    // The program's first output line holds the port and token that every later ipc call needs,
    // and reading it waits at most 10 seconds.
    const ServedUrl url = parse_url_line(program.read_line(10s));
    ASSERT_GT(url.port, 0);
    // Each reply must hold an "ok" member. A reply without one records a failure that shows the
    // command and the body, and the lambda then returns null so the test goes on.
    auto call = [&](const std::string& cmd, const Json& args) {
        Json body = ipc(url.port, url.token, cmd, args).body;
        EXPECT_TRUE(body.contains("ok")) << cmd << ": " << body.dump();
        return body.value("ok", Json());
    };

    Json added = call("add_playlist", {{"req", {{"name", "Panel"}, {"kind", "xtream"}, {"serverUrl", server.url("")},
                                                {"username", "user"}, {"password", "pass"}}}});
    const std::string id = added.at("id");
    // One 60-second deadline covers both polls below, first the refresh and then the search index.
    // When it runs out the loops just stop, and the assertions that follow report what is missing.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (call("is_refreshing", {{"id", id}}) == true && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    // The index is rebuilt after the import: wait for the first channel to be found.
    while (call("global_search", {{"query", "chaine 7"}}).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);

    // A small guide for the first channel, written beside the program.
    std::filesystem::path database;
    // The database is found by its file name anywhere under the scratch root, and the test stops
    // at once if no such file exists.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
        if (entry.path().filename() == "korvalink.sqlite") database = entry.path();
    ASSERT_FALSE(database.empty());
    // Guide times are relative to the current time. Journal runs from 600 s ago to 600 s ahead and
    // Météo from then to 1800 s ahead, so Journal is now and Météo is next.
    const std::int64_t now = now_unix();
    {
        // The block limits the test's own database handle and lock to these three inserts, before
        // the program is called again.
        auto db = open_database(database);
        auto conn = db->lock();
        conn->exec("INSERT INTO epg_sources(id, playlist_id, name) VALUES('e2e-guide','" + id + "','Guide')");
        // The mapped channel id is the playlist id plus "::1", which is the id the first listed
        // channel is expected to carry below.
        conn->exec("INSERT OR REPLACE INTO epg_mappings(live_channel_id, source_id, epg_channel_id) VALUES('" + id +
                   "::1','e2e-guide','chan1.fr')");
        conn->exec("INSERT INTO epg_programs(source_id, channel_id, start, stop, title) VALUES"
                   "('e2e-guide','chan1.fr'," + std::to_string(now - 600) + "," + std::to_string(now + 600) + ",'Journal'),"
                   "('e2e-guide','chan1.fr'," + std::to_string(now + 600) + "," + std::to_string(now + 1800) + ",'Météo')");
    }

    // With limit 10 over 40 imported channels, total still reports all 40 while items holds only
    // the first 10.
    Json page = call("get_live_channels", {{"q", {{"playlistId", id}, {"limit", 10}}}});
    EXPECT_EQ(page.at("total"), 40);
    ASSERT_EQ(page.at("items").size(), 10u);
    const Json& first = page.at("items")[0];
    EXPECT_EQ(first.at("id"), id + "::1");
    EXPECT_EQ(first.at("now").at("title"), "Journal");
    EXPECT_EQ(first.at("next").at("title"), "Météo");
    // The second channel has no guide mapping, so its JSON has no "now" member at all.
    EXPECT_FALSE(page.at("items")[1].contains("now"));

    // toggle_favorite answers true when the item has just become a favourite.
    EXPECT_EQ(call("toggle_favorite", {{"kind", "live"}, {"itemId", id + "::3"}}), true);
    Json favourites = call("get_live_channels", {{"q", {{"playlistId", id}, {"favorites", true}}}});
    ASSERT_EQ(favourites.at("items").size(), 1u);
    EXPECT_EQ(favourites.at("items")[0].at("favorite"), true);

    Json hits = call("global_search", {{"query", "chaine 3"}, {"playlistId", id}, {"limit", 5}});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].at("kind"), "live");

    Json series = call("get_series_list", {{"q", {{"playlistId", id}, {"sort", "added_asc"}}}});
    ASSERT_EQ(series.at("total"), 4);
    const std::string series_id = series.at("items")[0].at("id");
    Json detail = call("get_series_detail", {{"id", series_id}});
    // The detail is a two-element array: the series itself, then its episodes in episode order.
    ASSERT_EQ(detail.size(), 2u);
    EXPECT_EQ(detail[0].at("id"), series_id);
    ASSERT_EQ(detail[1].size(), 2u);
    EXPECT_EQ(detail[1][0].at("title"), "Pilote");
    // The panel gave no title for episode 2, so the title read back is the one built from its
    // number.
    EXPECT_EQ(detail[1][1].at("title"), "Épisode 2");
}

}  // namespace
}  // namespace orvane
