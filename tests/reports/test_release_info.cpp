// The vendor's release information against a local server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "fakes/fake_report.h"
#include "reports/reports_test_support.h"
#include "support/deep_json.h"

namespace orvane {
namespace {

TEST(ReleaseInfo, AnswersLatestAndroidUnchangedOrTheFailure) {
    fake::FakeReportServer server;
    fake::TestApp app;
    ::setenv("ORVANE_REPORT_BASE_URL", (server.base_url() + "/").c_str(), 1);
    CommandRegistry registry;
    register_commands(registry);
    CommandDispatcher dispatcher(registry, app.shared_state());

    struct Case {
        int status;
        std::string body;
        bool ok;
        Json expected;  // the value, or a part of the error text
    } cases[] = {
        {200, R"({"latestAndroid":{"version":"0.3.0","url":"https://x/a.apk","sha256":"ab","extra":[1]}})", true,
         Json::parse(R"({"version":"0.3.0","url":"https://x/a.apk","sha256":"ab","extra":[1]})")},
        {200, R"({"latestAndroid":"0.3.0"})", true, "0.3.0"},
        {200, R"({"latestIos":{}})", true, nullptr},
        {200, R"([1,2])", true, nullptr},
        {404, R"({"latestAndroid":1})", false, "404"},
        {503, "busy", false, "503"},
        {200, "<html>maintenance</html>", false, "parse error"},
        {200, R"({"latestAndroid":)" + testing::deep_json_arrays() + "}", false, "JSON nested deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        server.set_info(c.status, c.body);
        auto [ok, value] = dispatcher.call("check_android_update", Json::object());
        EXPECT_EQ(ok, c.ok) << c.body.substr(0, 40) << " → " << value.dump();
        if (c.ok) {
            EXPECT_EQ(value, c.expected) << c.body.substr(0, 40);
        } else {
            EXPECT_NE(value.get<std::string>().find(c.expected.get<std::string>()), std::string::npos)
                << value.dump();
        }
    }
    ::unsetenv("ORVANE_REPORT_BASE_URL");
}

}  // namespace
}  // namespace orvane
