// End to end through the headless transport: a catalogue imported from the
// fake panel, a channel's play address resolved by the program, loaded into
// its video module, and state events with the time moving on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/app_state.h"
#include "core/db.h"
#include "core/pacing.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "support/headless_program.h"
#include "media_fixture.h"
#include "providers/xtream/xtream.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(PlayHeadless, ImportResolveLoadAndPlay) {
    const char* binary = std::getenv("ORVANE_PLAYER_BIN");
    // Skips rather than fails when the built program or the test media is missing.
    if (!binary || !fs::exists(binary)) GTEST_SKIP() << "ORVANE_PLAYER_BIN not set";
    const auto& media = testing::media_files();
    if (!media.ok) GTEST_SKIP() << media.error;
    test::ScratchDir scratch("play-e2e");
    const fs::path home = scratch.path();

    fake::FakeServer server;
    fake::XtreamPanel panel(server);
    // Two categories and three generated live streams; the VOD and series lists are empty, so the
    // import creates only live channels.
    panel.set_json("get_live_categories", fake::generated_categories(2));
    panel.set_generated("get_live_streams", 3);
    panel.set_json("get_vod_streams", Json::array());
    panel.set_json("get_series", Json::array());
    std::ifstream clip(media.dir / "clip.ts", std::ios::binary);
    std::stringstream bytes;
    bytes << clip.rdbuf();
    // Only stream 2 is routed, serving the clip's bytes as MPEG-TS, and that is the channel the
    // test later picks.
    server.route("/live/user/pass/2.ts", [body = bytes.str()](const fake::RecordedRequest&) {
        fake::Reply r;
        r.content_type = "video/mp2t";
        r.body = body;
        return r;
    });
    {
        // The program is scoped to this block, after which the test ends.
        test::HeadlessProgram program(binary, home);
        ASSERT_FALSE(program.url().empty());
        program.listen();

        fs::path database;
        // The database file is found by name anywhere under the home folder.
        for (const auto& entry : fs::recursive_directory_iterator(home))
            if (entry.path().filename() == "korvalink.sqlite") database = entry.path();
        ASSERT_FALSE(database.empty());
        std::string channel_id;
        {
            // The import runs in this process against the same database file, so the running
            // program then finds the channels.
            AppState state;
            state.db = open_database(database);
            state.playback = std::make_shared<PlaybackBeat>();
            {
                auto conn = state.db->lock();
                // The playlist row points at the fake server with the panel's user and password,
                // and live enabled in its preferences.
                conn->exec("INSERT INTO playlists(id, name, kind, server_url, username, password, added_at, "
                           "prefs_json) VALUES('e2e', 'Panel', 'xtream', '" + server.url("") +
                           "', 'user', 'pass', 1, '{\"liveEnabled\":true}')");
            }
            import_xtream_playlist(state, load_playlist(*state.db, "e2e"));
            auto conn = state.db->lock();
            auto row = conn->prepare("SELECT id FROM live_channels WHERE stream_id='2'");
            ASSERT_TRUE(row.step());
            channel_id = row.text(0);
        }

        // The answer wraps the stream in ok, and its url must be the address routed above.
        const Json resolved = program.call("resolve_live_url", Json{{"channelId", channel_id}, {"format", nullptr}});
        ASSERT_TRUE(resolved.contains("ok")) << resolved.dump();
        const Json& stream = resolved["ok"];
        EXPECT_EQ(stream["url"], server.url("/live/user/pass/2.ts"));
        EXPECT_EQ(stream["kind"], "live");

        // The resolved url, user agent, referer, headers and title are passed to the player
        // unchanged.
        const Json loaded = program.call(
            "mac_player_call",
            Json{{"cmd", "load"},
                 {"args", {{"url", stream["url"]}, {"userAgent", stream["userAgent"]}, {"referer", stream["referer"]},
                           {"headers", stream["headers"]}, {"title", stream["title"]}}}});
        ASSERT_TRUE(loaded.contains("ok")) << loaded.dump();

        // Waits up to 20 s for a state event whose timePos passes 0.3 s, which shows playback
        // actually moved on.
        const bool advanced = program.wait_events(
            [](const auto& events) {
                for (const auto& [name, payload] : events)
                    if (name == "orvane-player:state" && payload.value("timePos", 0.0) > 0.3) return true;
                return false;
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(advanced);
        // At least one request reached the routed clip.
        EXPECT_GE(server.requests().size(), 1u);
        program.call("mac_player_call", Json{{"cmd", "stop"}, {"args", Json::object()}});
    }
}

}  // namespace
}  // namespace orvane
