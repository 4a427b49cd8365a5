#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/log.h"
#include "support/setup_support.h"

namespace orvane {
namespace {

using testing::StartupScratch;
using testing::read_file;
using testing::read_lines;
using testing::write_file;

// Every test starts and ends without a log open: the logger is process-wide.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { log::close_log(); }
    void TearDown() override { log::close_log(); }
    StartupScratch dir;
};

TEST(LogFormat, RecordsHaveTheFixedLayout) {
    constexpr long long kStamp = 1769847302;  // 2026-01-31T08:15:02Z
    struct Case {
        log::Level level;
        const char* target;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {log::Level::Info, "korvalink_lib", "Orvane Player starting; data dir /d",
         "[2026-01-31T08:15:02Z INFO  korvalink_lib] Orvane Player starting; data dir /d\n"},
        {log::Level::Warn, "korvalink_lib::gentle", "slow", "[2026-01-31T08:15:02Z WARN  korvalink_lib::gentle] slow\n"},
        {log::Level::Error, "korvalink_lib::sync", "", "[2026-01-31T08:15:02Z ERROR korvalink_lib::sync] \n"},
        {log::Level::Info, "t", "first\nsecond\nthird", "[2026-01-31T08:15:02Z INFO  t] first\n    second\n    third\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(log::format_record(kStamp, c.level, c.target, c.message), c.expected);
}

TEST_F(LogTest, FileAtTheLimitIsKeptAndOneByteMoreIsStartedAfresh) {
    struct Case {
        std::uintmax_t size;
        bool kept;
    };
    for (const Case c : {Case{5'242'880, true}, Case{5'242'881, false}}) {
        SCOPED_TRACE(c.size);
        auto path = dir / ("size-" + std::to_string(c.size) + ".log");
        write_file(path, std::string(c.size, 'x'));
        ASSERT_TRUE(log::open_log_file(path));
        log::info("korvalink_lib", "after");
        log::close_log();

        std::string text = read_file(path);
        std::string tail = text.substr(text.find("[") == std::string::npos ? 0 : text.rfind('['));
        EXPECT_NE(tail.find("INFO  korvalink_lib] after\n"), std::string::npos);
        if (c.kept) {
            EXPECT_GT(text.size(), c.size);
            EXPECT_EQ(text.substr(0, c.size), std::string(c.size, 'x'));
        } else {
            EXPECT_EQ(text.size(), tail.size());
        }
    }
}

TEST_F(LogTest, NewFileIsPrivateToTheUser) {
    ASSERT_TRUE(log::open_log_file(dir / "korvalink.log"));
    EXPECT_EQ(testing::mode_of(dir / "korvalink.log"), 0600u);
}

TEST_F(LogTest, WithoutAWritableFileRecordsAreDroppedQuietly) {
    EXPECT_FALSE(log::open_log_file(dir / "missing-folder" / "korvalink.log"));
    log::warn("korvalink_lib", "nobody hears this");
    EXPECT_TRUE(log::tail(10).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST_F(LogTest, ASecondOpenKeepsTheFirstFile) {
    ASSERT_TRUE(log::open_log_file(dir / "first.log"));
    EXPECT_TRUE(log::open_log_file(dir / "second.log"));
    log::info("korvalink_lib", "where am I");
    EXPECT_NE(read_file(dir / "first.log").find("where am I"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "second.log"));
}

TEST_F(LogTest, TailAnswersTheLastLinesOldestFirst) {
    ASSERT_TRUE(log::open_log_file(dir / "korvalink.log"));
    for (int i = 1; i <= 5; ++i) log::info("t", "line " + std::to_string(i));
    log::warn("t", "two\nparts");

    auto last = log::tail(3);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_NE(last[0].find("] line 5"), std::string::npos);
    EXPECT_NE(last[1].find("WARN  t] two"), std::string::npos);
    EXPECT_EQ(last[2], "    parts");

    EXPECT_EQ(log::tail(100).size(), 7u);
    EXPECT_TRUE(log::tail(0).empty());
}

TEST_F(LogTest, TailReachesAcrossReadBlocks) {
    // Lines long enough that the last ones span more than one 64 KiB block.
    ASSERT_TRUE(log::open_log_file(dir / "korvalink.log"));
    for (int i = 0; i < 40; ++i) log::info("t", std::to_string(i) + ":" + std::string(5000, 'a' + i % 26));
    auto last = log::tail(30);
    ASSERT_EQ(last.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(last[i].find("] " + std::to_string(i + 10) + ":"), std::string::npos);
        EXPECT_EQ(last[i].size(), last[i].find("] ") + 2 + std::to_string(i + 10).size() + 1 + 5000);
    }
}

TEST_F(LogTest, ConcurrentWritersNeverInterleaveWithinALine) {
    ASSERT_TRUE(log::open_log_file(dir / "korvalink.log"));
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                log::info("korvalink_lib", "writer " + std::to_string(t) + " record " + std::to_string(i) + " " +
                                               std::string(100, 'a' + t));
        });
    for (auto& w : writers) w.join();

    auto lines = read_lines(dir / "korvalink.log");
    ASSERT_EQ(lines.size(), 8u * 200u);
    std::regex shape(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ INFO  korvalink_lib\] writer (\d) record \d+ ([a-h])\2{99})");
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(m[2].str()[0], 'a' + (m[1].str()[0] - '0'));
    }
}

}  // namespace
}  // namespace orvane
