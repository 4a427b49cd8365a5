#pragma once
// The archive address schemes of catch-up: pure functions over the stream
// address, the channel's template and the programme's times; only the
// resolver and its tests use them.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct XtreamAccount;

// The values a source template can name. `local_start` is the start in the
// computer's time zone.
struct CatchupValues {
    std::int64_t start = 0;
    std::int64_t stop = 0;
    std::int64_t duration = 60;     // stop - start, at least 60
    std::int64_t duration_min = 1;  // duration / 60
    std::int64_t now = 0;
    std::tm local_start{};
};

// The instant in the local time zone; none outside the calendar's range.
std::optional<std::tm> local_calendar(std::int64_t unix_secs);
std::string format_local(const std::tm& tm, const char* format);

// Every placeholder replaced, "$" forms before braced ones.
std::string expand_catchup_template(std::string_view tmpl, const CatchupValues& values);

// The address of one catch-up mode (start and stop already shifted by the
// time offset); none when the mode gives none or a time is off the calendar.
std::optional<std::string> catchup_url_for_mode(const std::string& stream_url, std::string_view mode,
                                                const std::optional<std::string>& source, std::int64_t start,
                                                std::int64_t stop);

// The address with "utc=<start>&lutc=<now>" added to its query.
std::string with_utc_query(const std::string& url, std::int64_t start, std::int64_t now);

std::string xtream_timeshift_url(const XtreamAccount& account, std::string_view stream_id, std::int64_t start,
                                 std::int64_t minutes);

}  // namespace orvane
