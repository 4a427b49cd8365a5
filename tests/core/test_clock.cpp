// The wall clock's whole seconds and the test hooks of both clocks.
#include <gtest/gtest.h>

#include "core/clock.h"

namespace orvane {
namespace {

using namespace std::chrono;
using SysTime = system_clock::time_point;

// Fractions are cut toward the earlier second. For example, 999 ms gives 0, while -1 ms gives -1
// rather than 0.
TEST(Clock, UnixSecondsCutFractions) {
    struct Case {
        SysTime t;
        std::int64_t want;
    };
    const Case cases[] = {
        {SysTime{}, 0},
        {SysTime{milliseconds(999)}, 0},
        {SysTime{seconds(1'700'000'000) + milliseconds(999)}, 1'700'000'000},
        {SysTime{seconds(1'700'000'001)}, 1'700'000'001},
        {SysTime{milliseconds(-1)}, -1},  // before the epoch the second that began
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unix_seconds(c.t), c.want) << c.t.time_since_epoch().count();
    }
}

// Each bound is the system clock read in whole seconds just before and just after, so now_unix
// must fall between them.
TEST(Clock, NowFollowsTheSystemClock) {
    std::int64_t before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    std::int64_t now = now_unix();
    std::int64_t after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(Clock, TestHooksReplaceAndRestore) {
    // Passing nullptr to a hook restores the real clock. The checks after each restore only hold
    // if this happens.
    set_unix_clock_for_tests([] { return std::int64_t{1'234}; });
    EXPECT_EQ(now_unix(), 1'234);
    set_unix_clock_for_tests(nullptr);
    // 1'600'000'000 is a loose lower bound that any real current time exceeds, so the fixed 1'234
    // is gone.
    EXPECT_GT(now_unix(), 1'600'000'000);

    // A monotonic point fixed at 5 hours after the clock's epoch. After the restore, a fresh
    // reading is expected to differ from it.
    const MonoClock::time_point fixed{hours(5)};
    set_mono_clock_for_tests([&] { return fixed; });
    EXPECT_EQ(mono_now(), fixed);
    set_mono_clock_for_tests(nullptr);
    MonoClock::time_point a = mono_now();
    EXPECT_LE(a, mono_now());
    EXPECT_NE(a, fixed);
}

}  // namespace
}  // namespace orvane
