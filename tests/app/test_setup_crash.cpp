// The crash hook, exercised in child processes (death tests) so that the
// test program itself keeps its own handlers.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "core/crash.h"
#include "support/setup_support.h"

namespace orvane {
namespace {

using testing::StartupScratch;
using testing::read_file;

// Points at the fatal_error call two lines below; adding or removing a line between them breaks
// FailedCheckRecordsItsSourceLocation.
constexpr int kCheckLine = __LINE__ + 2;
[[noreturn]] void failing_check() {
    fatal_error("Boom\nsecond line");
}

class CrashHook : public ::testing::Test {
protected:
    StartupScratch dir;
    std::filesystem::path file = dir / "pending-crash.txt";
};

// An exception escaping another thread is recorded with its message and the location "unknown:0".
TEST_F(CrashHook, UncaughtExceptionLeavesItsMessage) {
    EXPECT_DEATH(
        {
            install_crash_hook(file);
            std::thread([] { throw std::runtime_error("Boom"); }).join();
        },
        "Boom");
    EXPECT_EQ(read_file(file), "Boom\nunknown:0");
}

// A thrown value that carries no text is recorded as "panic".
TEST_F(CrashHook, PayloadWithoutTextIsCalledPanic) {
    EXPECT_DEATH(
        {
            install_crash_hook(file);
            std::thread([] { throw 42; }).join();
        },
        "");
    EXPECT_EQ(read_file(file), "panic\nunknown:0");
}

TEST_F(CrashHook, FailedCheckRecordsItsSourceLocation) {
    EXPECT_DEATH(
        {
            install_crash_hook(file);
            failing_check();
        },
        "");
    EXPECT_EQ(read_file(file), "Boom\nsecond line\n" + std::string(__FILE__) + ":" + std::to_string(kCheckLine));
}

// The handler installed before the hook exits with 7, so that exit status proves the hook wrote
// the text and then passed the signal on.
TEST_F(CrashHook, FatalSignalIsRecordedAndHandedToTheEarlierHandler) {
    // The earlier handler proves it ran by its exit status.
    EXPECT_EXIT(
        {
            signal(SIGSEGV, [](int) { _exit(7); });
            install_crash_hook(file);
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(read_file(file), "fatal signal SIGSEGV\nunknown:0");
}

// With no earlier handler, the default action still kills the process with SIGILL once the text is
// written.
TEST_F(CrashHook, DefaultActionStillEndsTheProcess) {
    EXPECT_EXIT(
        {
            install_crash_hook(file);
            raise(SIGILL);
        },
        ::testing::KilledBySignal(SIGILL), "");
    EXPECT_EQ(read_file(file), "fatal signal SIGILL\nunknown:0");
}

// A new crash text overwrites the old one with mode 0600. An empty message becomes "panic".
TEST_F(CrashHook, LaterCrashReplacesAnOlderText) {
    testing::write_file(file, "old crash\nsomewhere:1");
    write_pending_crash(file, "new", "here.cpp:3");
    EXPECT_EQ(read_file(file), "new\nhere.cpp:3");
    EXPECT_EQ(testing::mode_of(file), 0600u);
    EXPECT_EQ(crash_text("", "x.cpp:9"), "panic\nx.cpp:9");
}

}  // namespace
}  // namespace orvane
