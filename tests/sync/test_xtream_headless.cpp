// End to end: a catalogue imported from the fake panel into the database of
// a running headless program, listed with its counts through /ipc.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The program under test, started with --headless and a data folder of its own.
class HeadlessProgram {
public:
    HeadlessProgram(const std::string& binary, const fs::path& home) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
                const fs::path dir = home / var;
                fs::create_directories(dir);
                setenv(var, dir.c_str(), 1);
            }
            execl(binary.c_str(), binary.c_str(), "--headless", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        stdout_ = fdopen(out[0], "r");
        char line[4096];
        while (stdout_ && fgets(line, sizeof line, stdout_)) {
            const std::string text(line);
            if (text.rfind("ORVANE_HEADLESS_URL=", 0) == 0) {
                url_ = text.substr(20);
                while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
                break;
            }
        }
    }
    ~HeadlessProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (stdout_) fclose(stdout_);
    }
    const std::string& url() const { return url_; }
    int port() const { return std::atoi(url_.substr(url_.rfind(':') + 1).c_str()); }
    std::string token() const { return url_.substr(url_.find("token=") + 6); }

    Json call(const std::string& cmd, const Json& args) const {
        httplib::Client client("127.0.0.1", port());
        client.set_read_timeout(10, 0);
        auto res = client.Post("/ipc", {{"X-Orvane-Token", token()}}, Json{{"cmd", cmd}, {"args", args}}.dump(),
                               "application/json");
        if (!res) return Json();
        return Json::parse(res->body, nullptr, false);
    }

private:
    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
    std::string url_;
};

TEST(XtreamHeadless, ListPlaylistsCountsAfterAnImport) {
    const char* binary = std::getenv("ORVANE_PLAYER_BIN");
    if (!binary || !fs::exists(binary)) GTEST_SKIP() << "ORVANE_PLAYER_BIN not set";
    test::ScratchDir scratch("e2e");
    const fs::path home = scratch.path();

    fake::FakeServer server;
    fake::XtreamPanel panel(server);
    panel.set_json("get_live_categories", fake::generated_categories(5));
    panel.set_generated("get_live_streams", 2500);
    panel.set_generated("get_vod_streams", 30);
    panel.set_generated("get_series", 7);
    {
        HeadlessProgram program(binary, home);
        ASSERT_FALSE(program.url().empty());
        EXPECT_EQ(program.call("list_playlists", Json::object()), (Json{{"ok", Json::array()}}));

        fs::path database;
        for (const auto& entry : fs::recursive_directory_iterator(home))
            if (entry.path().filename() == "korvalink.sqlite") database = entry.path();
        ASSERT_FALSE(database.empty());

        // The test writes beside the program through a connection of its own.
        AppState state;
        state.db = open_database(database);
        state.playback = std::make_shared<PlaybackBeat>();
        {
            auto conn = state.db->lock();
            conn->exec("INSERT INTO playlists(id, name, kind, server_url, username, password, added_at, prefs_json) "
                       "VALUES('e2e', 'Panel', 'xtream', '" + server.url("") + "', 'user', 'pass', 1, "
                       "'{\"liveEnabled\":true,\"moviesEnabled\":true,\"seriesEnabled\":true}')");
        }
        import_xtream_playlist(state, load_playlist(*state.db, "e2e"));
        state.db.reset();

        const Json reply = program.call("list_playlists", Json::object());
        ASSERT_TRUE(reply.contains("ok")) << reply.dump();
        ASSERT_EQ(reply["ok"].size(), 1u);
        const Json& p = reply["ok"][0];
        EXPECT_EQ(p["id"], "e2e");
        EXPECT_EQ(p["liveCount"], 2500);
        EXPECT_EQ(p["movieCount"], 30);
        EXPECT_EQ(p["seriesCount"], 7);
        EXPECT_EQ(program.call("is_refreshing", Json{{"id", "e2e"}}), (Json{{"ok", false}}));
    }
}

}  // namespace
}  // namespace orvane
