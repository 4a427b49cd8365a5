/*
 * Runs the program's window once per call, in a child process whose script path, XDG folders and
 * output come from the test's scratch home. SetUp must run first: it skips the test without a
 * display or binary and creates the folders that run points the child at. run writes the prelude
 * and the test body to one script file, forks and execs the binary, then reads its standard output
 * through a pipe until end of file or the time limit. It then reaps the child and picks the result
 * and error lines out of everything printed. run_ok adds the usual expectations, with the appended
 * standard-error file attached to failures.
 */
#pragma once
// Runs the real program's window under Xvfb with a test script
// (ORVANE_DESKTOP_TEST_SCRIPT) in a scratch home and reads the one result
// line it prints. Each test gets its own XDG folders; the program's standard
// error goes to a file of the home.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "support/scratch_dir.h"

namespace orvane::test {

namespace fs = std::filesystem;
// Results compare as values: the page writes object keys in its own order.
using Value = nlohmann::json;

struct RunResult {
    // Stays -1 until the child is reaped. A death by signal is reported as 128 plus the signal
    // number, e.g. 137 after SIGKILL.
    int exit_code = -1;
    std::string out;
    Value result;  // the script's value; discarded when the line is missing
    // Set whenever a result line is seen, even if its JSON fails to parse, in which case result
    // holds a discarded value.
    bool has_result = false;
    // Empty when no error line was printed.
    std::string script_error;
};

// Helpers every script may use: wait for a condition, the page's globals, and
// a promise's error text.
inline const char* const kPrelude = R"JS(
const wait = async (cond, ms = 15000) => {
  const t0 = Date.now();
  while (!(await cond())) {
    if (Date.now() - t0 > ms) throw new Error('timed out waiting for ' + cond);
    await new Promise((r) => setTimeout(r, 20));
  }
};
const ready = () => window.__orvaneReady === true && document.querySelector('.app[data-layout]') !== null;
const errorOf = async (p) => { try { await p; return null; } catch (e) { return String(e); } };
await wait(() => window.__korvalink && ready(), 45000);
const k = window.__korvalink;
const post = (message) => window.webkit.messageHandlers.orvane.postMessage(message);
)JS";

class DesktopScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs a display (run under tests/with-desktop-session.sh)";
        const char* bin = std::getenv("ORVANE_PLAYER_BIN");
        if (!bin || !fs::exists(bin)) GTEST_SKIP() << "ORVANE_PLAYER_BIN is not set";
        bin_ = bin;
        scratch_.emplace("desktop");
        home_ = scratch_->path();
        for (const char* d : {"data", "config", "cache", "run"}) fs::create_directories(home_ / d);
        // replace leaves exactly owner read, write and search (0700) on the runtime folder.
        fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }

    fs::path data_dir() const { return home_ / "data" / "com.tarnovelt.orvaneplayer"; }
    fs::path opener_log() const { return home_ / "opener.log"; }
    fs::path stderr_file() const { return home_ / "stderr.txt"; }
    // A missing file gives an empty string, because the failed stream yields an empty iterator
    // range.
    std::string read_file(const fs::path& path) const {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    RunResult run(const std::string& body, int timeout_s = 120) {
        const fs::path script = home_ / "script.js";
        // The temporary stream is flushed and closed at the end of this statement, before fork, so
        // the child finds the whole script.
        std::ofstream(script) << kPrelude << body;
        int out_pipe[2];
        if (pipe(out_pipe) != 0) throw std::runtime_error("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out_pipe[1], STDOUT_FILENO);
            // O_APPEND keeps the standard error of every run in this home in one file. If the open
            // fails, the child keeps the test's own standard error.
            if (const int err = ::open(stderr_file().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600); err >= 0) {
                dup2(err, STDERR_FILENO);
                close(err);
            }
            // Standard output now holds the pipe, so both original ends can go.
            close(out_pipe[0]);
            close(out_pipe[1]);
            setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
            setenv("ORVANE_DESKTOP_TEST_SCRIPT", script.c_str(), 1);
            setenv("ORVANE_DESKTOP_TEST_OPENER_LOG", opener_log().c_str(), 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            // The child does not inherit the test's sound server address.
            unsetenv("PULSE_SERVER");
            execl(bin_.c_str(), bin_.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the test process's exit handlers, and 127
            // shows up as exit_code.
            _exit(127);
        }
        // The parent must drop its write end, or read would never see end of file.
        close(out_pipe[1]);
        running_ = pid;
        RunResult r;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
        char buf[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The deadline is fixed once; left shrinks each round. After SIGKILL, the loop breaks
            // and waitpid below still reaps the child.
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                ADD_FAILURE() << "the program did not end in " << timeout_s << " s; output:\n" << r.out;
                break;
            }
            pollfd p{out_pipe[0], POLLIN, 0};
            // A poll timeout returns 0 and loops back, where left is now zero or less and the kill
            // happens.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            const ssize_t n = read(out_pipe[0], buf, sizeof buf);
            // Zero means every holder of the pipe's write end has closed it, normally when the
            // program ends.
            if (n <= 0) break;
            r.out.append(buf, static_cast<std::size_t>(n));
        }
        close(out_pipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        running_ = -1;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("ORVANE_TEST_RESULT=", 0) == 0) {
                // 19 is the length of the result prefix. A later matching line overwrites an
                // earlier one.
                r.result = Value::parse(line.substr(19), nullptr, false);
                r.has_result = true;
            } else if (line.rfind("ORVANE_TEST_ERROR=", 0) == 0) {
                // 18 is the length of the error prefix.
                r.script_error = line.substr(18);
            }
        }
        return r;
    }

    // Uses the default 120-second limit and returns the result even when the expectations fail.
    RunResult run_ok(const std::string& body) {
        RunResult r = run(body);
        EXPECT_EQ(r.exit_code, 0) << r.out << read_file(stderr_file());
        EXPECT_TRUE(r.has_result) << "script error: " << r.script_error << "\n" << r.out << read_file(stderr_file());
        return r;
    }

    std::string bin_;
    std::optional<ScratchDir> scratch_;
    fs::path home_;
    std::atomic<pid_t> running_{-1};  // the program of the run in progress
};

}  // namespace orvane::test
