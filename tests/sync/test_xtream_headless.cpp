// End to end: a catalogue imported from the fake panel into the database of
// a running headless program, listed with its counts through /ipc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "core/db.h"
#include "core/events.h"
#include "core/pacing.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "providers/xtream/xtream.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "support/headless_program.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(XtreamHeadless, ListPlaylistsCountsAfterAnImport) {
    const char* binary = std::getenv("ORVANE_PLAYER_BIN");
    // The test is skipped unless the environment names an existing program binary.
    if (!binary || !fs::exists(binary)) GTEST_SKIP() << "ORVANE_PLAYER_BIN not set";
    test::ScratchDir scratch("e2e");
    const fs::path home = scratch.path();

    fake::FakeServer server;
    fake::XtreamPanel panel(server);
    // The panel answers with generated data: 2500 live streams, 30 films and 7 series, which are
    // the counts expected at the end.
    panel.set_json("get_live_categories", fake::generated_categories(5));
    panel.set_generated("get_live_streams", 2500);
    panel.set_generated("get_vod_streams", 30);
    panel.set_generated("get_series", 7);
    {
        test::HeadlessProgram program(binary, home);
        ASSERT_FALSE(program.url().empty());
        // The program starts in a fresh home directory, so it lists no playlists.
        EXPECT_EQ(program.call("list_playlists", Json::object()), (Json{{"ok", Json::array()}}));

        fs::path database;
        // The whole home directory is searched for the database file, since the test does not fix
        // where the program places it.
        for (const auto& entry : fs::recursive_directory_iterator(home))
            if (entry.path().filename() == "korvalink.sqlite") database = entry.path();
        ASSERT_FALSE(database.empty());

        // The test writes beside the program through a connection of its own.
        AppState state;
        state.db = open_database(database);
        state.playback = std::make_shared<PlaybackBeat>();
        {
            auto conn = state.db->lock();
            // The playlist points at the fake server and enables all three kinds, so each list
            // gets imported.
            conn->exec("INSERT INTO playlists(id, name, kind, server_url, username, password, added_at, prefs_json) "
                       "VALUES('e2e', 'Panel', 'xtream', '" + server.url("") + "', 'user', 'pass', 1, "
                       "'{\"liveEnabled\":true,\"moviesEnabled\":true,\"seriesEnabled\":true}')");
        }
        // The import runs in this test process on its own connection, not inside the program.
        import_xtream_playlist(state, load_playlist(*state.db, "e2e"));
        // The test's connection is released before the program is asked to read the same file.
        state.db.reset();

        const Json reply = program.call("list_playlists", Json::object());
        ASSERT_TRUE(reply.contains("ok")) << reply.dump();
        ASSERT_EQ(reply["ok"].size(), 1u);
        const Json& p = reply["ok"][0];
        EXPECT_EQ(p["id"], "e2e");
        EXPECT_EQ(p["liveCount"], 2500);
        EXPECT_EQ(p["movieCount"], 30);
        EXPECT_EQ(p["seriesCount"], 7);
        // The import ran outside the program, so the program holds no refresh for it and answers
        // false.
        EXPECT_EQ(program.call("is_refreshing", Json{{"id", "e2e"}}), (Json{{"ok", false}}));
    }
}

}  // namespace
}  // namespace orvane
