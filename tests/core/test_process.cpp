// Child programs: arguments reach them verbatim (no shell between), none of
// our descriptors leaks into them, they can be killed, and every child is
// reaped, the detached ones included.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "core/process.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(Process, ArgumentsArriveVerbatimAndNoDescriptorOfOursLeaks) {
    const ChildResult args =
        run_child("/bin/sh", {"-c", R"(printf '[%s]' "$@" >&2)", "sh", "a b", "$(id)", "; rm -rf x", "*", ""});
    EXPECT_TRUE(ChildProcess::exited_ok(args.status));
    EXPECT_EQ(args.error_output, "[a b][$(id)][; rm -rf x][*][]");

    // A descriptor left without close-on-exec, as a library might leave one.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int leaked = ::fcntl(probe, F_DUPFD, 50);
    ::close(probe);
    ASSERT_GE(leaked, 50);
    const ChildResult fds = run_child("/bin/sh", {"-c", "ls /proc/self/fd >&2"});
    ::close(leaked);
    std::istringstream list(fds.error_output);
    for (std::string fd; list >> fd;)
        EXPECT_LE(std::stoi(fd), 3) << "descriptor " << fd << " reached the child:\n" << fds.error_output;  // 3: ls's own
}

TEST(Process, AKilledChildEndsAndIsCollectedOnce) {
    auto child = ChildProcess::start("/bin/sleep", {"30"});
    EXPECT_FALSE(child->try_wait().has_value());
    child->kill();
    const int status = child->wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(child->try_wait(), status);
    child->kill();  // after the collection: nothing, no stray signal
}

TEST(Process, AMissingProgramIsAnErrorWithTheReason) {
    try {
        ChildProcess::start("/nonexistent/ffmpeg", {});
        FAIL() << "started a missing program";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    EXPECT_EQ(spawn_detached("orvane-no-such-program", {}), ENOENT);
}

TEST(Process, ADetachedChildHasItsOwnGroupAndIsReaped) {
    test::ScratchDir dir("process");
    const fs::path report = dir.path() / "report";
    // Found on PATH; writes its process id and its process group.
    ASSERT_EQ(spawn_detached("sh", {"-c", R"(set -- $(cut -d' ' -f1,5 /proc/$$/stat); echo "$1 $2" > "$0.tmp"; mv "$0.tmp" "$0")",
                                    report.string()}),
              0);
    ASSERT_TRUE(wait_until([&] { return fs::exists(report); }));
    std::istringstream in(read_text(report));
    pid_t pid = 0, group = 0;
    in >> pid >> group;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, ::getpgrp());
    // Reaped: no zombie stays behind once it has ended.
    EXPECT_TRUE(wait_until([&] {
        const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
        return stat.empty() || stat.find(") Z ") == std::string::npos;
    }));
    EXPECT_TRUE(wait_until([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
}

}  // namespace
}  // namespace orvane
