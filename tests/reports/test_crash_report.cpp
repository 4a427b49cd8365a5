// The crash text of an earlier run: read after the start-up delay, deleted
// before it is sent, sent once, and a failed send logged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/log.h"
#include "core/runtime.h"
#include "fakes/fake_report.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"
#include "reports/reports_test_support.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using fake::FakeReportServer;
using fake::TestApp;

class CrashReport : public ::testing::Test {
protected:
    void SetUp() override {
        reset_sent_reports_for_tests();
        ::setenv("ORVANE_REPORT_BASE_URL", server.base_url().c_str(), 1);
        app.state().runtime = std::make_shared<Runtime>(2, 1);
    }
    void TearDown() override { ::unsetenv("ORVANE_REPORT_BASE_URL"); }

    std::filesystem::path crash_file() { return app.dir() / "pending-crash.txt"; }

    // Waits for the file to go (the task has read it by then).
    bool wait_gone() {
        for (int i = 0; i < 500 && std::filesystem::exists(crash_file()); ++i) std::this_thread::sleep_for(10ms);
        return !std::filesystem::exists(crash_file());
    }

    FakeReportServer server;
    TestApp app;
};

TEST_F(CrashReport, SentOnceAfterTheDelayAndDeletedFirst) {
    testing::write_text_file(crash_file(), "Boom\n/src/core/check.cpp:42");
    report_pending_crash(app.shared_state(), 300ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(std::filesystem::exists(crash_file()));  // not before the delay
    EXPECT_TRUE(server.reports().empty());

    ASSERT_TRUE(server.wait_for_reports(1));
    EXPECT_FALSE(std::filesystem::exists(crash_file()));
    Json body = Json::parse(server.reports()[0].body);
    EXPECT_EQ(body["kind"], kCrashReportKind);
    EXPECT_EQ(body["message"], "Plantage : Boom");
    EXPECT_EQ(body["details"], "/src/core/check.cpp:42");
    EXPECT_FALSE(body["deviceModel"].get<std::string>().empty());

    // The next start finds nothing to send.
    report_pending_crash(app.shared_state(), 10ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.reports().size(), 1u);
}

TEST_F(CrashReport, EmptyTextIsAPanicWithoutDetails) {
    testing::write_text_file(crash_file(), "");
    report_pending_crash(app.shared_state(), 10ms);
    ASSERT_TRUE(server.wait_for_reports(1));
    Json body = Json::parse(server.reports()[0].body);
    EXPECT_EQ(body["message"], "Plantage : panic");
    EXPECT_EQ(body["details"], "");
}

TEST_F(CrashReport, SwitchedOffTheFileIsStillDeleted) {
    app.state().settings->update([](Settings& s) { s.error_reports = false; });
    testing::write_text_file(crash_file(), "Boom\nx.cpp:1");
    report_pending_crash(app.shared_state(), 10ms);
    EXPECT_TRUE(wait_gone());
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(server.reports().empty());
}

TEST_F(CrashReport, AFailedSendIsLoggedAndTheTextIsGone) {
    ASSERT_TRUE(log::open_log_file(app.dir() / "korvalink.log"));
    server.set_report_status(500);
    testing::write_text_file(crash_file(), "Boom\nx.cpp:1");
    report_pending_crash(app.shared_state(), 10ms);
    ASSERT_TRUE(server.wait_for_reports(1));
    std::string log;
    for (int i = 0; i < 500; ++i) {
        log = testing::read_text_file(app.dir() / "korvalink.log");
        if (log.find("crash report not sent") != std::string::npos) break;
        std::this_thread::sleep_for(10ms);
    }
    log::close_log();
    EXPECT_NE(log.find("korvalink_lib::reports] crash report not sent: HTTP 500"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(crash_file()));
}

TEST_F(CrashReport, AProgramEndingBeforeTheDelayLeavesTheFile) {
    testing::write_text_file(crash_file(), "Boom\nx.cpp:1");
    report_pending_crash(app.shared_state(), 10s);
    app.state().runtime->shutdown();
    EXPECT_TRUE(std::filesystem::exists(crash_file()));
    EXPECT_TRUE(server.reports().empty());
}

}  // namespace
}  // namespace orvane
