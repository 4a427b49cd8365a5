// XMLTV times: YYYYMMDDhhmmss with an optional offset word (+hhmm / -hhmm).
#include <string_view>

#include "core/text.h"
#include "epg/epg.h"

namespace orvane {

namespace {

// A field of the date-time word by byte position: a decimal integer with an
// optional sign; 0 when the bytes are missing or do not read.
long long field(std::string_view word, std::size_t from, std::size_t len) {
    // A field past the end reads as 0, so "20240115" (8 bytes) yields hour, minute and second 0.
    if (word.size() < from + len) return 0;
    std::string_view s = word.substr(from, len);
    bool negative = false;
    // The sign is read inside the field's own bytes, so a two-byte field "-5" gives -5 and the
    // range checks of the caller reject it.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return 0;
    long long value = 0;
    for (char c : s) {
        // One stray byte voids the whole field: "2024x115" reads month 0.
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, long long m, long long d) {
    // Counts from March so the leap day falls at the end of the shifted year; January and February
    // belong to the year before. Trace of 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080,
    // and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    // Floor division, so years below 0 land in the era before.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

long long days_in_month(long long y, long long m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needs m in 1..12; the caller checks month > 12 first and the || stops before this index is
    // read.
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<std::int64_t> parse_xmltv_time(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    // Everything after the first space is the offset word; without a space the offset stays empty.
    const std::size_t space = trimmed.find(' ');
    const std::string_view word = trimmed.substr(0, space);
    const std::string_view offset =
        space == std::string_view::npos ? std::string_view() : trim_unicode(trimmed.substr(space + 1));
    // Only the date part is required; the time fields then read as 0.
    if (word.size() < 8) return std::nullopt;

    const long long year = field(word, 0, 4);
    long long month = field(word, 4, 2);
    long long day = field(word, 6, 2);
    const long long hour = field(word, 8, 2);
    const long long minute = field(word, 10, 2);
    const long long second = field(word, 12, 2);
    // A month or day of 0, or one that does not read, becomes 1: "20240000" gives 2024-01-01.
    if (month < 1) month = 1;
    if (day < 1) day = 1;
    if (month > 12 || day > days_in_month(year, month)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;

    // The wall time as if it were UTC; the offset below moves it to UTC.
    std::int64_t result = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // "+0100" gives shift 3600, which is subtracted: 12:00 +0100 becomes 11:00 UTC. Offset words
    // shorter than five bytes are ignored.
    if (offset.size() >= 5) {
        const long long shift = field(offset, 1, 2) * 3600 + field(offset, 3, 2) * 60;
        result += offset[0] == '-' ? shift : -shift;
    }
    return result;
}

std::optional<std::int64_t> xmltv_time_attr(const std::optional<std::string>& text) {
    // An absent attribute gives no time rather than an error.
    if (!text) return std::nullopt;
    return parse_xmltv_time(*text);
}

}  // namespace orvane
