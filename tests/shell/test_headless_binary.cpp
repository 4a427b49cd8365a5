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

#include "core/test_setup_support.h"
#include "shell/test_headless_support.h"

extern char** environ;

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::StartupScratch;
using testing::StreamReader;
using testing::ipc;
using testing::read_lines;

// The program started with a fresh XDG folder set and its stdout on a pipe.
class HeadlessProcess {
public:
    HeadlessProcess(const fs::path& root, std::vector<std::string> extra_args = {}) {
        const char* bin = std::getenv("ORVANE_PLAYER_BIN");
        if (bin == nullptr) throw std::runtime_error("ORVANE_PLAYER_BIN is not set");

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "HOME="})
                if (entry.rfind(drop, 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        env.push_back("XDG_DATA_HOME=" + (root / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        env.push_back("HOME=" + (root / "home").string());

        std::vector<std::string> args{bin, "--headless"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        started_ = std::chrono::steady_clock::now();
        int rc = posix_spawn(&pid_, bin, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (rc != 0) throw std::runtime_error("cannot start " + std::string(bin));
    }

    ~HeadlessProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Reads standard output until a full line arrives; empty at the time limit or at its end.
    std::string read_line(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return {};
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[512];
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    std::chrono::steady_clock::duration since_start() const { return std::chrono::steady_clock::now() - started_; }

    // Sends sig and answers the exit status (-1 when it does not end in time).
    int stop(int sig, std::chrono::milliseconds limit) {
        ::kill(pid_, sig);
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // Drains whatever else the program printed (to check it printed nothing more).
    std::string rest_of_output() {
        std::string rest = buffer_;
        char chunk[512];
        ssize_t n;
        while ((n = ::read(out_, chunk, sizeof chunk)) > 0) rest.append(chunk, static_cast<std::size_t>(n));
        return rest;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::chrono::steady_clock::time_point started_;
};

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

struct ServedUrl {
    int port = 0;
    std::string token;
};

ServedUrl parse_url_line(const std::string& line) {
    static const std::string prefix = "ORVANE_HEADLESS_URL=http://127.0.0.1:";
    ServedUrl url;
    if (line.rfind(prefix, 0) != 0) return url;
    std::size_t slash = line.find("/?token=", prefix.size());
    if (slash == std::string::npos) return url;
    url.port = std::stoi(line.substr(prefix.size(), slash - prefix.size()));
    url.token = line.substr(slash + 8);
    return url;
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

    // Refusals.
    EXPECT_EQ(ipc(url.port, "", "playback_beat", Json::object()).status, 403);
    EXPECT_EQ(ipc(url.port, url.token, "playback_beat", Json::object(), {{"Host", "attacker.example"}}).status, 403);
    {
        httplib::Client client("127.0.0.1", url.port);
        auto page = client.Get("/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 403);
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
