// XMLTV times to Unix seconds.
#include <gtest/gtest.h>

#include "epg/epg.h"

namespace orvane {
namespace {

TEST(XmltvTime, Table) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    constexpr std::int64_t k20240315 = 1710460800;  // 2024-03-15 00:00:00 UTC
    // A positive offset is subtracted and a negative one added. 20:30 +0100 gives 19:30 UTC, and
    // 20:30 -0230 gives 23:00 UTC.
    const Case cases[] = {
        {"20240315203000 +0100", k20240315 + 19 * 3600 + 30 * 60},
        {"20240315203000 -0230", k20240315 + 23 * 3600},
        {"20240315203000", k20240315 + 20 * 3600 + 30 * 60},
        {"  20240315203000   +0000  ", k20240315 + 20 * 3600 + 30 * 60},
        {"20240315", k20240315},
        {"2024031520", k20240315 + 20 * 3600},
        {"20240315203000123 +0000", k20240315 + 20 * 3600 + 30 * 60},  // bytes from 14 on ignored
        {"20240315203000 +01", k20240315 + 20 * 3600 + 30 * 60},        // short offset ignored
        {"20240315203000 x0100", k20240315 + 19 * 3600 + 30 * 60},      // not '-': subtracted
        {"20240015", 1704067200 + 14 * 86400},                          // month 00 reads as January
        {"20240300", 1709251200},                                       // day 00 reads as 1
        {"2024031", std::nullopt},
        {"", std::nullopt},
        {"20240230", std::nullopt},
        {"20230229", std::nullopt},
        {"20240229", 1709164800},
        {"20241315", std::nullopt},
        {"20240315240000", std::nullopt},
        {"20240315236000", std::nullopt},
        {"20240315235960", std::nullopt},
        {"2024031520xx00", k20240315 + 20 * 3600},  // a field that does not read is 0
        {"19700101000000 +0000", 0},
        {"19691231235959", -1},
    };
    // The optional is compared whole, so nullopt cases must fail to parse rather than yield 0.
    for (const Case& c : cases) EXPECT_EQ(parse_xmltv_time(c.text), c.seconds) << c.text;
    // An absent attribute stays absent, and a present one is parsed like any time text.
    EXPECT_EQ(xmltv_time_attr(std::nullopt), std::nullopt);
    EXPECT_EQ(xmltv_time_attr(std::string("20240315")), k20240315);
}

}  // namespace
}  // namespace orvane
