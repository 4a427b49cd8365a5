// The built program's command line and its one instance per data folder:
// started for real, with its own XDG folders, standard output and error
// kept in files.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_identity.h"
#include "support/setup_support.h"
#include "shell/test_headless_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessProcess;
using testing::StartupScratch;
using testing::parse_url_line;

// Reads the file in binary at call time; a missing file gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program started on root's XDG folders (data_name picks the data
// folder), without a display unless with_display, its output in files.
class Program {
public:
    // count_ is bumped once and reused for both names, so the third Program writes out-3 and
    // err-3. out_ and err_ are declared before process_, so both paths are set before process_ is
    // built from them.
    Program(const fs::path& root, std::vector<std::string> args, bool with_display = false,
            const std::string& data_name = "data")
        : out_(root / ("out-" + std::to_string(++count_))),
          err_(root / ("err-" + std::to_string(count_))),
          process_(root, test::ProgramStart{.args = std::move(args),
                                            .with_display = with_display,
                                            .data_name = data_name,
                                            .output_file = out_,
                                            .error_file = err_,
                                            .binary = {}}) {}

    // The exit status once it ends by itself (-1 when still running at the limit).
    int wait(std::chrono::milliseconds limit = 10s) { return process_.wait(limit); }
    bool running() { return process_.running(); }
    // Each call rereads the file, so output still arriving is seen on the next call.
    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }

private:
    // Shared by every Program in the test binary, so file names never repeat within one root.
    static inline int count_ = 0;
    fs::path out_;
    fs::path err_;
    test::ProgramProcess process_;
};

// Each case gets a fresh root. An empty expectation means the stream must be empty, and no case
// may create the data folder.
TEST(CommandLine, AnswersAndStopsBeforeTouchingAnyFolder) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_has;  // empty: nothing on standard output
        std::string err_has;  // empty: nothing on standard error
    };
    const std::string version = std::string("Orvane Player ") + std::string(orvane::kAppVersion) + "\n";
    const Case cases[] = {
        {{"--help"}, 0, "Usage: orvane-player [--headless [--port N]]", ""},
        {{"--headless", "--help"}, 0, "ORVANE_REPORT_BASE_URL", ""},
        {{"--version"}, 0, version, ""},
        {{"--bogus"}, 2, "", "orvane-player: unknown option: --bogus\n\nUsage: orvane-player"},
        {{"--headless", "extra"}, 2, "", "unknown option: extra"},
        {{"--headless", "--port"}, 2, "", "--port needs a number"},
        {{"--headless", "--port=70000"}, 2, "", "invalid port: 70000"},
    };
    for (const auto& c : cases) {
        StartupScratch root;
        Program program(root.path(), c.args);
        // The last argument labels each failure message.
        const std::string what = c.args.back();
        EXPECT_EQ(program.wait(), c.status) << what;
        if (c.out_has.empty()) EXPECT_EQ(program.out(), "") << what;
        else EXPECT_NE(program.out().find(c.out_has), std::string::npos) << what << ": " << program.out();
        if (c.err_has.empty()) EXPECT_EQ(program.err(), "") << what;
        else EXPECT_NE(program.err().find(c.err_has), std::string::npos) << what << ": " << program.err();
        EXPECT_FALSE(fs::exists(root / "data")) << what;
    }
    // The version on the command line is the one app_info answers.
    StartupScratch root;
    HeadlessProcess program(root.path());
    // The headless start prints its URL line; app_info over that port and token must report the
    // same version as --version.
    auto url = parse_url_line(program.read_line(10s));
    ASSERT_GT(url.port, 0);
    EXPECT_EQ(testing::ipc(url.port, url.token, "app_info", Json::object()).body["ok"]["version"], std::string(orvane::kAppVersion));
}

TEST(OneInstance, ASecondHeadlessStartOnTheSameFolderStopsTouchingNothing) {
    StartupScratch root;
    HeadlessProcess first(root.path());
    ASSERT_GT(parse_url_line(first.read_line(10s)).port, 0);
    const fs::path data = root / "data" / "com.tarnovelt.orvaneplayer";
    const std::string log_before = read_file(data / "korvalink.log");
    // The write time is kept as well, since a rewrite with the same bytes would pass the content
    // checks.
    const auto db_time = fs::last_write_time(data / "korvalink.sqlite");
    const std::string db_before = read_file(data / "korvalink.sqlite");

    Program second(root.path(), {"--headless"});
    // The second start exits 1 and names the data folder in use.
    EXPECT_EQ(second.wait(), 1);
    EXPECT_EQ(second.out(), "");
    EXPECT_NE(second.err().find("already running on the data folder " + data.string()), std::string::npos)
        << second.err();
    EXPECT_EQ(read_file(data / "korvalink.log"), log_before);
    EXPECT_EQ(read_file(data / "korvalink.sqlite"), db_before);
    EXPECT_EQ(fs::last_write_time(data / "korvalink.sqlite"), db_time);

    // Another data folder runs beside it; once the first stops, its folder is free again.
    Program beside(root.path(), {"--headless"}, false, "other");
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (beside.out().find("ORVANE_HEADLESS_URL=") == std::string::npos && beside.running() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(beside.running()) << beside.err();
    EXPECT_NE(beside.out().find("ORVANE_HEADLESS_URL="), std::string::npos);
    // stop sends SIGTERM and allows 5 s; after that the same folder must accept a new headless
    // start.
    EXPECT_EQ(first.stop(SIGTERM, 5s), 0);
    HeadlessProcess again(root.path());
    EXPECT_GT(parse_url_line(again.read_line(10s)).port, 0);
}

TEST(OneInstance, ASecondWindowStartLeavesTheFirstAndExitsZero) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs a display (run under tests/with-desktop-session.sh)";
    StartupScratch root;
    Program first(root.path(), {}, true);
    const fs::path log = root / "data" / "com.tarnovelt.orvaneplayer" / "korvalink.log";
    // The second window is started only after the first has logged its start, so the first already
    // holds the folder.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (read_file(log).find("Orvane Player starting") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(read_file(log).find("Orvane Player starting"), std::string::npos) << first.err();
    const std::string log_before = read_file(log);

    Program second(root.path(), {}, true);
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(second.out(), "");
    EXPECT_EQ(second.err(), "") << "the running window is reached over the session bus";
    EXPECT_TRUE(first.running());
    // Searching from the old log length counts only text appended since, so a second start line
    // would show up here.
    EXPECT_EQ(read_file(log).find("Orvane Player starting", log_before.size()), std::string::npos);

    Program beside(root.path(), {}, true, "other");
    // -1 means still running after 3 s: a window on another data folder does not hand off to the
    // first.
    EXPECT_EQ(beside.wait(3s), -1) << beside.err();
    EXPECT_TRUE(first.running());
}

}  // namespace
}  // namespace orvane
