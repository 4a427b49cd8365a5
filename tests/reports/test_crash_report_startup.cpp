// The start of the built program sends the crash text of the previous run,
// after its start-up delay and not before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "fakes/fake_report.h"
#include "reports/reports_test_support.h"
#include "shell/test_headless_support.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CrashReportStartup, TheNextStartSendsThePendingCrashAfterItsDelay) {
    fake::FakeReportServer server;
    test::ScratchDir scratch("crash");
    const fs::path root = scratch.path();
    const fs::path data = root / "data" / "com.tarnovelt.orvaneplayer";
    fs::create_directories(data);
    testing::write_text_file(data / "pending-crash.txt", "Boom\n/src/core/check.cpp:42");

    // The program takes the service's address from its environment.
    ::setenv("ORVANE_REPORT_BASE_URL", server.base_url().c_str(), 1);
    {
        testing::HeadlessProcess program(root);
        ::unsetenv("ORVANE_REPORT_BASE_URL");
        ASSERT_NE(testing::parse_url_line(program.read_line(20s)).port, 0);
        EXPECT_TRUE(fs::exists(data / "pending-crash.txt"));  // left alone during the first seconds
        EXPECT_TRUE(server.reports().empty());

        ASSERT_TRUE(server.wait_for_reports(1, 40000));
        Json body = Json::parse(server.reports()[0].body);
        EXPECT_EQ(body["message"], "Plantage : Boom");
        EXPECT_EQ(body["details"], "/src/core/check.cpp:42");
        EXPECT_EQ(body["platform"], "LINUX");
        EXPECT_FALSE(fs::exists(data / "pending-crash.txt"));
    }
}

}  // namespace
}  // namespace orvane
