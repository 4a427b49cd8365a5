// The filters of every text that leaves the machine: address redaction,
// the secret scrub, the length cap, the log tail and the error quoting of
// the diagnostics.
#include <gtest/gtest.h>

#include "reports/reports.h"
#include "reports/reports_internal.h"
#include "reports/reports_test_support.h"

using namespace std::string_literals;

namespace orvane {
namespace {

TEST(RedactUrls, EveryAddressBecomesOneOfFourForms) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"GET http://srv:8080/live/a/b/123.ts failed", "GET http://srv:8080/….ts failed"},
        {"GET http://user:pass@srv:8080/live/a/b/123.ts failed", "GET http://srv:8080/….ts failed"},
        {"see HTTP://Srv/get.php?x=1&y=2", "see http://Srv/….php"},
        {"url=https://cdn/path/to/stream (retry)", "url=https://cdn/… (retry)"},
        {"http://host/", "http://host"},
        {"http://host", "http://host"},
        {"http://host?a=1", "http://host/…"},
        {"http://a/b.MP4?x=1.jpg", "http://a/….mp4"},
        {"http://a/b.verylong", "http://a/…"},
        {"http://a/b.", "http://a/…"},
        {"http://a/b.m-4", "http://a/…"},
        {"file:///Users/me/a.mp4", "file://…"},
        {"http://h%20x/a", "http://…"},
        {"12://x", "12://x"},
        {"(rtmp://192.0.2.4/live)", "(rtmp://192.0.2.4/…)"},
        // Credentials in the path and the query of a provider's address.
        {"open http://panel.tv:80/live/alice/s3cret/42.m3u8 now", "open http://panel.tv:80/….m3u8 now"},
        {"http://panel.tv/get.php?username=alice&password=s3cret&type=m3u", "http://panel.tv/….php"},
        {"'http://a/x' \"http://b/y\" <http://c/z>", "'http://a/…' \"http://b/…\" <http://c/…>"},
        {"two http://a/1.ts\nhttp://b/2.ts", "two http://a/….ts\nhttp://b/….ts"},
        {"09http://host/x", "09http://host/…"},
        {"\u00A0https://x.fr/a\u00A0", "\u00A0https://x.fr/…\u00A0"},
        {"http://café.fr/menu", "http://café.fr/…"},
        {"http://[2001:db8::1]:8080/a.ts", "http://[2001:db8::1]:8080/….ts"},
        {"no address here", "no address here"},
        {"://x", "://x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_urls(c.text), c.expected) << c.text;
}

TEST(TruncateEllipsis, CutsAtACharacterBoundary) {
    std::string text = std::string(499, 'a') + "é" + std::string(99, 'b');  // é is bytes 500 and 501
    EXPECT_EQ(truncate_ellipsis(text, 500), std::string(499, 'a') + "…");
    EXPECT_EQ(truncate_ellipsis("short", 500), "short");
    EXPECT_EQ(truncate_ellipsis(std::string(500, 'x'), 500), std::string(500, 'x'));
    EXPECT_EQ(truncate_ellipsis("éé", 1), "…");
}

TEST(ScrubSecrets, RemovesEveryFormOfAKnownSecret) {
    std::vector<std::string> secrets = {"s3cret/pass", "00:1A:79:12:34:56", "abc", "TOKEN-abcdef"};
    EXPECT_EQ(scrub_secrets("login s3cret/pass failed", secrets), "login *** failed");
    EXPECT_EQ(scrub_secrets("pw=s3cret%2Fpass", secrets), "pw=***");
    EXPECT_EQ(scrub_secrets("mac 00:1a:79:12:34:56 and 00%3A1A%3A79%3A12%3A34%3A56", secrets), "mac *** and ***");
    EXPECT_EQ(scrub_secrets("Bearer TOKEN-abcdef", secrets), "Bearer ***");
    // Too short to tell from ordinary words: left alone.
    EXPECT_EQ(scrub_secrets("abc def", secrets), "abc def");
}

TEST(DebugQuoted, EscapesAsTheDiagnosticsWriteErrors) {
    EXPECT_EQ(debug_quoted("Timeout"), "\"Timeout\"");
    EXPECT_EQ(debug_quoted("say \"hi\"\\\nnext\tx\r\0end"s), "\"say \\\"hi\\\"\\\\\\nnext\\tx\\r\\0end\"");
    EXPECT_EQ(debug_quoted("it's"), "\"it's\"");
    EXPECT_EQ(debug_quoted("a\x01" "b\u00A0c\u0301é"), "\"a\\u{1}b\\u{a0}c\\u{301}é\"");
}

TEST(LogLines, KeepsTheLastLinesWithoutCarriageReturns) {
    fake::TestApp app;
    auto file = app.dir() / "some.log";
    testing::write_text_file(file, "one\r\ntwo\r\nthree\n");
    EXPECT_EQ(read_last_lines(file, 60), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(read_last_lines(file, 2), (std::vector<std::string>{"two", "three"}));
    testing::write_text_file(file, "a\n\nb");
    EXPECT_EQ(read_last_lines(file, 60), (std::vector<std::string>{"a", "", "b"}));
    testing::write_text_file(file, "bad \xff byte\n");
    EXPECT_TRUE(read_last_lines(file, 60).empty());
    EXPECT_TRUE(read_last_lines(app.dir() / "missing.log", 60).empty());
}

}  // namespace
}  // namespace orvane
