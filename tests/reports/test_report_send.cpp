// Error reports against a local report server: who may send, what the body
// holds, how delivery failures read, and that no secret leaves the machine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/log.h"
#include "fakes/fake_report.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"
#include "reports/reports_test_support.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

using fake::FakeReportServer;
using fake::TestApp;

// The address of a report service that has gone away.
std::string vanished_service() {
    FakeReportServer gone;
    return gone.base_url();
}

class Reports : public ::testing::Test {
protected:
    void SetUp() override {
        reset_sent_reports_for_tests();
        ::setenv("ORVANE_REPORT_BASE_URL", (server.base_url() + "//").c_str(), 1);
        registry_.emplace();
        register_commands(*registry_);
        dispatcher_.emplace(*registry_, app.shared_state());
    }
    void TearDown() override {
        dispatcher_.reset();
        ::unsetenv("ORVANE_REPORT_BASE_URL");
    }

    void set_error_reports(bool on) {
        app.state().settings->update([on](Settings& s) { s.error_reports = on; });
    }
    std::string log_text() { return testing::read_text_file(app.dir() / "korvalink.log"); }

    // The command as the page calls it: true, false, or the error reply.
    Json report_error(const Json& report) {
        auto [ok, value] = dispatcher_->call("report_error", {{"report", report}});
        return ok ? value : Json{{"error", value}};
    }
    Json body(std::size_t i) { return Json::parse(server.reports().at(i).body); }

    FakeReportServer server;
    TestApp app;

private:
    std::optional<CommandRegistry> registry_;
    std::optional<CommandDispatcher> dispatcher_;
};

TEST_F(Reports, BodyHasTheNineMembersInOrderWithTheirFilters) {
    std::string log;
    for (int i = 1; i <= 70; ++i) log += "line " + std::to_string(i) + " http://srv/x/" + std::to_string(i) + ".ts\r\n";
    testing::write_text_file(app.dir() / "korvalink.log", log);
    app.state().settings->update([](Settings& s) { s.ui_mode = "tv"; });

    Json reply = report_error({{"kind", "js"},
                               {"message", "  Erreur sur http://u:p@panel:81/live/u/p/1.ts  "},
                               {"details", std::string(9000, 'd')},
                               {"deviceModel", " Mon PC "},
                               {"osVersion", std::string(70, 'v')},
                               {"extra", 1}});
    EXPECT_EQ(reply, true);
    ASSERT_EQ(server.reports().size(), 1u);
    EXPECT_EQ(server.reports()[0].content_type, "application/json");
    Json b = body(0);
    std::vector<std::string> keys;
    for (auto it = b.begin(); it != b.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "details", "deviceModel", "kind", "logTail", "message",
                                              "osVersion", "platform", "uiMode"}));
    EXPECT_EQ(b["appVersion"], "0.2.37");
    EXPECT_EQ(b["details"], std::string(8000, 'd') + "…");
    EXPECT_EQ(b["deviceModel"], " Mon PC ");  // sent as given
    EXPECT_EQ(b["kind"], "js");
    EXPECT_EQ(b["message"], "Erreur sur http://panel:81/….ts");
    EXPECT_EQ(b["osVersion"], std::string(60, 'v') + "…");
    EXPECT_EQ(b["platform"], "LINUX");
    EXPECT_EQ(b["uiMode"], "tv");
    std::vector<std::string> tail = split_lines(b["logTail"].get<std::string>());
    ASSERT_EQ(tail.size(), 60u);
    EXPECT_EQ(tail.front(), "line 11 http://srv/….ts");
    EXPECT_EQ(tail.back(), "line 70 http://srv/….ts");
}

TEST_F(Reports, ArrayFormAndABlankModelTakeThisComputersModel) {
    EXPECT_EQ(report_error(Json::array({"manual", "Aide", "", "  "})), true);
    Json b = body(0);
    EXPECT_EQ(b["deviceModel"], truncate_ellipsis(local_device_model(), 100));
    EXPECT_FALSE(b["deviceModel"].get<std::string>().empty());
    EXPECT_EQ(b["osVersion"], "");
    EXPECT_EQ(b["logTail"], "");  // no log file
}

TEST_F(Reports, ArgumentsThatDoNotReadSendNothing) {
    for (const Json& report : {Json{{"kind", "js"}}, Json{{"kind", "js"}, {"message", nullptr}},
                               Json{{"kind", 1}, {"message", "x"}}, Json::array({"js"}),
                               Json::array({"a", "b", "c", "d", "e", "f"}), Json("js")}) {
        Json reply = report_error(report);
        ASSERT_TRUE(reply.is_object()) << report.dump();
        EXPECT_NE(reply["error"].get<std::string>().find("invalid args `report`"), std::string::npos)
            << reply.dump();
    }
    EXPECT_TRUE(server.reports().empty());
}

TEST_F(Reports, SwitchedOffOnlyManualReportsGo) {
    set_error_reports(false);
    EXPECT_EQ(report_error({{"kind", "player"}, {"message", "Lecture impossible"}}), false);
    EXPECT_EQ(report_error({{"kind", "player"}, {"message", "   "}}), false);
    EXPECT_TRUE(server.reports().empty());
    EXPECT_EQ(log_text().find("not sent"), std::string::npos);  // not sent by rule: no log line
    EXPECT_EQ(report_error({{"kind", "manual"}, {"message", "Lecture impossible"}}), true);
    EXPECT_EQ(server.reports().size(), 1u);
}

TEST_F(Reports, EmptyMessageIsAnErrorThatIsLogged) {
    testing::write_text_file(app.dir() / "korvalink.log", "");
    ASSERT_TRUE(log::open_log_file(app.dir() / "korvalink.log"));
    EXPECT_EQ(report_error({{"kind", "js"}, {"message", " \n\u00A0"}}), false);
    log::close_log();
    EXPECT_NE(log_text().find("error report not sent: rapport vide"), std::string::npos) << log_text();
    EXPECT_TRUE(server.reports().empty());
}

TEST_F(Reports, AutomaticReportsAreSentOnceAndAtMostThirtyPerRun) {
    // Two messages that differ only inside an address are one report.
    EXPECT_EQ(report_error({{"kind", "player"}, {"message", "fail http://a/1/x.ts"}}), true);
    EXPECT_EQ(report_error({{"kind", "player"}, {"message", "fail http://a/2/y.ts"}}), false);
    // Same message, another kind: another report.
    EXPECT_EQ(report_error({{"kind", "js"}, {"message", "fail http://a/1/x.ts"}}), true);
    for (int i = 3; i <= 30; ++i) EXPECT_EQ(report_error({{"kind", "js"}, {"message", "e" + std::to_string(i)}}), true);
    EXPECT_EQ(report_error({{"kind", "js"}, {"message", "one more"}}), false);
    EXPECT_EQ(server.reports().size(), 30u);
    // Manual reports are never registered nor refused.
    EXPECT_EQ(report_error({{"kind", "manual"}, {"message", "e3"}}), true);
    EXPECT_EQ(report_error({{"kind", "manual"}, {"message", "e3"}}), true);
    EXPECT_EQ(server.reports().size(), 32u);
}

TEST_F(Reports, AReportThatFailedIsNotRetriedByAnIdenticalCall) {
    server.set_report_status(500);
    EXPECT_EQ(report_error({{"kind", "js"}, {"message", "Boom"}}), false);
    server.set_report_status(200);
    EXPECT_EQ(report_error({{"kind", "js"}, {"message", "Boom"}}), false);
    EXPECT_EQ(server.reports().size(), 1u);
}

TEST_F(Reports, DeliveryOutcomes) {
    ASSERT_TRUE(log::open_log_file(app.dir() / "korvalink.log"));
    ReportInput input{"manual", "Bonjour", "", "", ""};

    server.set_report_status(201);
    EXPECT_TRUE(send_report(app.state(), input));
    server.set_report_status(200, /*redirect=*/true);
    EXPECT_TRUE(send_report(app.state(), input));
    server.set_report_status(404);
    EXPECT_EQ(report_error({{"kind", "manual"}, {"message", "x"}}), false);
    server.set_report_status(503);
    try {
        send_report(app.state(), input);
        ADD_FAILURE() << "a 503 was taken for delivered";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "HTTP 503");
    }

    ::setenv("ORVANE_REPORT_BASE_URL", vanished_service().c_str(), 1);
    try {
        send_report(app.state(), input);
        ADD_FAILURE() << "an unreachable service was taken for delivered";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("serveur injoignable: ", 0), 0u) << e.what();
    }
    log::close_log();
    EXPECT_NE(log_text().find("korvalink_lib::commands] error report not sent: HTTP 404"), std::string::npos)
        << log_text();
}

TEST_F(Reports, NoKnownSecretLeavesTheMachine) {
    testing::seed_installation(app);
    app.state().settings->update([](Settings& s) {
        s.metadata.tmdb_api_key = "tmdbKEY0123456789";
        s.metadata.trakt_access_token = "trakt-access-XYZ";
        s.proxy.password = "proxyPASS";
    });
    testing::write_text_file(app.dir() / "korvalink.log",
                             "stalker: token TOKEN-abcdef-123456 for mac 00:1a:79:12:34:56\n"
                             "tmdb: GET /3/search?api_key=tmdbKEY0123456789\n"
                             "proxy login proxyPASS refused\n");
    EXPECT_EQ(report_error({{"kind", "manual"},
                            {"message", "Mot de passe s3cret-pass refusé"},
                            {"details", "Authorization: Bearer trakt-access-XYZ; mac=00%3A1A%3A79%3A12%3A34%3A56"}}),
              true);
    const std::string raw = server.reports().at(0).body;
    for (const char* secret : {"s3cret-pass", "TOKEN-abcdef-123456", "tmdbKEY0123456789", "trakt-access-XYZ",
                               "proxyPASS", "00:1a:79", "00:1A:79", "00%3A1A"})
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret << " in " << raw;
    EXPECT_EQ(body(0)["message"], "Mot de passe *** refusé");
}

}  // namespace
}  // namespace orvane
