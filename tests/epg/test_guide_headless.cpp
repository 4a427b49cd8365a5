// End to end: an Xtream playlist added through the headless program ends
// with its panel's guide imported, mapped, and answered by the guide window,
// without any further command.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/clock.h"
#include "fakes/fake_guide.h"
#include "fakes/fake_xtream.h"
#include "support/headless_program.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Guide channels chan1.fr.. as the panel's live streams name them, with
// programmes of an hour from an hour ago.
std::string panel_guide(int channels) {
    // Rounds down to the start of the current UTC hour by integer division. For example,
    // 1710533999 / 3600 = 475148, and 475148 * 3600 = 1710532800.
    const std::int64_t hour = now_unix() / 3600 * 3600;
    // Formats unix seconds as an XMLTV time in UTC, with the offset written out as +0000.
    const auto xmltv = [](std::int64_t t) {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        char out[32];
        std::strftime(out, sizeof out, "%Y%m%d%H%M%S +0000", &tm);
        return std::string(out);
    };
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>";
    for (int i = 1; i <= channels; ++i)
        doc += "<channel id=\"chan" + std::to_string(i) + ".fr\"><display-name>Chaîne " + std::to_string(i) +
               "</display-name></channel>";
    // Each channel gets four hour-long programmes, k = -1 to 2, running from an hour ago to three
    // hours ahead. Six channels therefore give the 24 programmes checked below, and only k = 0
    // covers the present.
    for (int i = 1; i <= channels; ++i)
        for (int k = -1; k < 3; ++k)
            doc += "<programme channel=\"chan" + std::to_string(i) + ".fr\" start=\"" + xmltv(hour + k * 3600) +
                   "\" stop=\"" + xmltv(hour + (k + 1) * 3600) + "\"><title>Programme " + std::to_string(k) +
                   "</title></programme>";
    return doc + "</tv>";
}

TEST(GuideHeadless, NewXtreamPlaylistEndsWithAWorkingGuide) {
    // Runs the built program as a separate process, so the test is skipped when the path is unset
    // or missing.
    const char* binary = std::getenv("ORVANE_PLAYER_BIN");
    if (!binary || !fs::exists(binary)) GTEST_SKIP() << "ORVANE_PLAYER_BIN not set";
    test::ScratchDir scratch("guide-e2e");
    const fs::path home = scratch.path();

    fake::FakeServer server;
    fake::XtreamPanel panel(server);
    panel.set_json("get_live_categories", fake::generated_categories(2));
    // Six live streams, to match the six guide channels chan1.fr to chan6.fr.
    panel.set_generated("get_live_streams", 6);
    panel.set_json("get_vod_streams", Json::array());
    panel.set_json("get_series", Json::array());
    // The guide is served gzipped at /xmltv.php on the same server as the panel.
    fake::GuideHost(server).guide("/xmltv.php", fake::gzip_bytes(panel_guide(6)));
    {
        // The program lives only inside this block, so it is ended before the server and the
        // scratch directory go away.
        test::HeadlessProgram program(binary, home);
        ASSERT_FALSE(program.url().empty());
        program.listen();
        const Json added = program.call(
            "add_playlist", Json{{"req", Json{{"name", "Panel"}, {"kind", "xtream"}, {"serverUrl", server.url("")},
                                              {"username", "user"}, {"password", "pass"}}}});
        ASSERT_TRUE(added.contains("ok")) << added.dump();
        const std::string id = added["ok"]["id"];
        // Nothing but add_playlist starts the import. The test waits up to 30 s for an epg:updated
        // event that carries this playlist's id.
        const bool updated = program.wait_events(
            [&](const auto& events) {
                for (const auto& [name, payload] : events)
                    if (name == "epg:updated" && payload.value("playlistId", "") == id) return true;
                return false;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(updated);
        ASSERT_FALSE(server.requests("/xmltv.php").empty());
        // The guide request must carry the playlist's username as a query parameter.
        EXPECT_EQ(server.requests("/xmltv.php")[0].param("username"), "user");

        const Json sources = program.call("list_epg_sources", Json{{"playlistId", id}});
        // Adding the playlist creates exactly one source.
        ASSERT_EQ(sources["ok"].size(), 1u) << sources.dump();
        EXPECT_EQ(sources["ok"][0]["channelsCount"], 6);
        EXPECT_EQ(sources["ok"][0]["programsCount"], 24);
        EXPECT_TRUE(sources["ok"][0]["lastError"].is_null());

        // Live channel ids are the playlist id, "::", then the stream id.
        const std::string channel = id + "::3";
        const Json mapping = program.call("get_epg_mapping", Json{{"channelId", channel}});
        EXPECT_EQ(mapping["ok"]["channelId"], "chan3.fr") << mapping.dump();
        const std::int64_t now = now_unix();
        const Json window = program.call("get_epg_window",
                                         Json{{"channelIds", {channel}}, {"from", now}, {"to", now + 3600}});
        ASSERT_TRUE(window.contains("ok")) << window.dump();
        ASSERT_FALSE(window["ok"][channel].empty()) << window.dump();
        // In the window [now, now+3600), Programme -1 is out because its stop equals the hour,
        // which is not after now. Programme 0 starts at or before now and is listed first.
        EXPECT_EQ(window["ok"][channel][0]["title"], "Programme 0");
        EXPECT_EQ(window["ok"][channel][0]["channelId"], channel);
    }
}

}  // namespace
}  // namespace orvane
