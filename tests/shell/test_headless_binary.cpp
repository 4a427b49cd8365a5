// The built program in headless mode, end to end: started on a fresh data
// folder, driven over HTTP on 127.0.0.1, stopped with SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "support/setup_support.h"
#include "shell/test_headless_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessProcess;
using testing::StartupScratch;
using testing::StreamReader;
using testing::ipc;
using testing::parse_url_line;
using testing::ServedUrl;
using testing::read_lines;

int user_version(const fs::path& file) {
    sqlite3* db = nullptr;
    int version = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return version;
}

TEST(HeadlessBinary, StartsServesAndStopsOnAFreshDataFolder) {
    StartupScratch root;
    HeadlessProcess program(root.path());
    std::string line = program.read_line(10s);
    ServedUrl url = parse_url_line(line);
    ASSERT_GT(url.port, 0) << "first line: " << line;
    EXPECT_EQ(url.token.size(), 32u);
    EXPECT_EQ(url.token.find_first_not_of("0123456789abcdef"), std::string::npos);

    // The core answers over POST /ipc.
    auto info = ipc(url.port, url.token, "app_info", Json::object());
    EXPECT_EQ(info.status, 200);
    EXPECT_TRUE(info.body.contains("ok")) << info.body;
    auto beat = ipc(url.port, url.token, "playback_beat", {{"kind", "live"}});
    EXPECT_EQ(beat.body, (Json{{"ok", nullptr}}));
    EXPECT_EQ(ipc(url.port, url.token, "no_such_command", Json::object()).body,
              (Json{{"error", "Command no_such_command not found"}}));

    // A record argument that names a key twice is an argument error; the
    // body is sent as written, since a JSON value cannot hold the repeat.
    {
        httplib::Client client("127.0.0.1", url.port);
        auto res = client.Post("/ipc", {{"X-Orvane-Token", url.token}},
                               R"({"cmd":"get_live_channels","args":{"q":{"playlistId":"a","limit":5,"limit":6}}})",
                               "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(Json::parse(res->body),
                  (Json{{"error", "invalid args `q` for command `get_live_channels`: duplicate field `limit`"}}));
    }

    // Refusals.
    EXPECT_EQ(ipc(url.port, "", "playback_beat", Json::object()).status, 403);
    EXPECT_EQ(ipc(url.port, url.token, "playback_beat", Json::object(), {{"Host", "attacker.example"}}).status, 403);
    {
        httplib::Client client("127.0.0.1", url.port);
        auto page = client.Get("/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 403);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(page->body.find("Open the whole address that Orvane Player printed"), std::string::npos);
        auto with_token = client.Get(("/?token=" + url.token).c_str());
        ASSERT_TRUE(with_token);
        EXPECT_EQ(with_token->status, 200);
        EXPECT_NE(with_token->body.find("window.__ORVANE_HOST__"), std::string::npos);
    }

    // Events reach an open stream.
    {
        StreamReader stream("127.0.0.1", url.port, "/events?token=" + url.token);
        ASSERT_TRUE(stream.wait_for(": connected"));
        auto emitted = ipc(url.port, url.token, "emit_to_all", {{"event", "test:ping"}, {"payload", {{"n", 1}}}});
        EXPECT_EQ(emitted.body, (Json{{"ok", nullptr}}));
        EXPECT_TRUE(stream.wait_for("event: test:ping\ndata: {\"n\":1}\n\n"));

        // SIGTERM ends the program cleanly, open stream and all.
        EXPECT_EQ(program.stop(SIGTERM, 5s), 0);
        EXPECT_TRUE(stream.wait_end());
    }
    EXPECT_EQ(program.rest_of_output(), "");

    // What it left on disk.
    fs::path data = root / "data" / "com.tarnovelt.orvaneplayer";
    EXPECT_EQ(testing::mode_of(data), 0700u);
    EXPECT_EQ(user_version(data / "korvalink.sqlite"), 5);
    EXPECT_EQ(testing::mode_of(data / "korvalink.log"), 0600u);
    auto lines = read_lines(data / "korvalink.log");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" INFO  korvalink_lib] Orvane Player starting; data dir " + data.string()),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" INFO  korvalink_lib] bin dir /"), std::string::npos) << lines[1];
    for (const auto& l : lines) EXPECT_EQ(l.find(url.token), std::string::npos) << "the token is a secret: " << l;
}

TEST(HeadlessBinary, StartsInUnderASecondOnAnEmptyDataFolder) {
    // What the program adds to loading its image must stay well under a
    // second: the set-up on an empty folder and the server. Loading the
    // libraries depends on how busy the machine is (tests run side by side),
    // so it is measured alone, as a start that stops at its arguments, and
    // taken off. Sanitizer builds run several times slower.
    auto limit = std::getenv("ORVANE_SANITIZED") ? 5s : 1s;
    auto best = std::chrono::steady_clock::duration::max();
    for (int attempt = 0; attempt < 3 && best >= limit; ++attempt) {
        StartupScratch root;
        std::chrono::steady_clock::duration load;
        {
            HeadlessProcess bare(root.path(), {"--port", "none"});
            EXPECT_EQ(bare.stop(0, 10s), 2);
            load = bare.since_start();
        }
        HeadlessProcess program(root.path());
        ASSERT_GT(parse_url_line(program.read_line(10s)).port, 0);
        best = std::min(best, program.since_start() - load);
        EXPECT_EQ(program.stop(SIGTERM, 5s), 0);
    }
    EXPECT_LT(best, limit) << std::chrono::duration_cast<std::chrono::milliseconds>(best).count() << " ms";
}

TEST(HeadlessBinary, SigintStopsItToo) {
    StartupScratch root;
    HeadlessProcess program(root.path(), {"--port", "0"});
    ASSERT_GT(parse_url_line(program.read_line(10s)).port, 0);
    EXPECT_EQ(program.stop(SIGINT, 5s), 0);
}

TEST(HeadlessBinary, BadPortIsRefusedAtOnce) {
    StartupScratch root;
    HeadlessProcess program(root.path(), {"--port", "http"});
    EXPECT_EQ(program.read_line(5s), "");
    EXPECT_EQ(program.stop(0, 5s), 2);
}

}  // namespace
}  // namespace orvane
