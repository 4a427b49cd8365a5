// Catch-up address schemes. Epoch counts go into addresses as they are;
// calendar fields are the local time of this computer, as providers expect.
#include <curl/curl.h>

#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/text.h"
#include "playback/catchup_internal.h"
#include "providers/xtream/xtream.h"

namespace orvane {
namespace {

// About year 262000 either way: beyond it no calendar date is formed.
constexpr std::int64_t kCalendarLimitSecs = 8'210'266'876'799;

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again.
void replace_all(std::string& text, std::string_view from, const std::string& to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

struct UrlParts {
    std::string scheme, host, port, path;
};

// CURLU_NON_SUPPORT_SCHEME lets any scheme parse, rtmp for example. The port is set only when
// written in the address (CURLU_NO_DEFAULT_PORT), and the path keeps its leading '/'.
std::optional<UrlParts> split_url(const std::string& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* out = nullptr;
        if (curl_url_get(url.get(), which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
        std::string s(out);
        curl_free(out);
        return s;
    };
    UrlParts p;
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    if (!scheme || !host || host->empty()) return std::nullopt;
    p.scheme = *scheme;
    p.host = *host;
    p.port = part(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).value_or("");
    p.path = part(CURLUPART_PATH, 0).value_or("");
    return p;
}

// ".../live/<user>/<password>/<stream>.<ext>" as the panel's timeshift script.
std::optional<std::string> xc_address(const std::string& stream_url, const CatchupValues& v) {
    const auto parts = split_url(stream_url);
    if (!parts) return std::nullopt;
    std::vector<std::string_view> segments;
    std::string_view path = parts->path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (true) {
        const auto slash = path.find('/');
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    const std::size_t n = segments.size();
    // Fewer than four segments, or no "live" fourth from the end, means the address is not of this
    // form.
    if (n < 4 || segments[n - 4] != "live") return std::nullopt;
    const std::string_view file = segments[n - 1];
    const std::string_view stream = file.substr(0, file.find('.'));
    return parts->scheme + "://" + parts->host + (parts->port.empty() ? "" : ":" + parts->port) +
           "/streaming/timeshift.php?username=" + std::string(segments[n - 3]) + "&password=" +
           std::string(segments[n - 2]) + "&stream=" + std::string(stream) +
           "&start=" + format_local(v.local_start, "%Y-%m-%d:%H-%M") + "&duration=" + std::to_string(v.duration_min);
}

}  // namespace

std::string with_utc_query(const std::string& url, std::int64_t start, std::int64_t now) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "utc=" + std::to_string(start) +
           "&lutc=" + std::to_string(now);
}

// localtime_r converts with this computer's time zone; a conversion that fails gives nullopt, as
// an out-of-range value does.
std::optional<std::tm> local_calendar(std::int64_t unix_secs) {
    if (unix_secs > kCalendarLimitSecs || unix_secs < -kCalendarLimitSecs) return std::nullopt;
    const std::time_t t = static_cast<std::time_t>(unix_secs);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return tm;
}

std::string format_local(const std::tm& tm, const char* format) {
    char buf[128];
    // strftime returns 0 when the result would not fit 128 bytes, which then gives an empty
    // string.
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string expand_catchup_template(std::string_view tmpl, const CatchupValues& v) {
    std::string out(tmpl);
    const std::string start = std::to_string(v.start);
    const std::string stop = std::to_string(v.stop);
    const std::string duration = std::to_string(v.duration);
    // This is the number of seconds between the start and now, so it is positive for a past start.
    const std::string offset = std::to_string(v.now - v.start);
    // The "${...}" forms must be replaced before their "{...}" forms, or "${start}" would leave a
    // stray '$'. The calendar fields all come from the local start.
    const std::pair<std::string_view, std::string> table[] = {
        {"${start}", start},
        {"{start}", start},
        {"${end}", stop},
        {"{end}", stop},
        {"${timestamp}", start},
        {"{timestamp}", start},
        {"${duration}", duration},
        {"{duration}", duration},
        {"${offset}", offset},
        {"{offset}", offset},
        {"{utc}", start},
        {"{utcend}", stop},
        {"{lutc}", std::to_string(v.now)},
        {"{Y}", format_local(v.local_start, "%Y")},
        {"{m}", format_local(v.local_start, "%m")},
        {"{d}", format_local(v.local_start, "%d")},
        {"{H}", format_local(v.local_start, "%H")},
        {"{M}", format_local(v.local_start, "%M")},
        {"{S}", format_local(v.local_start, "%S")},
        {"{duration_min}", std::to_string(v.duration_min)},
    };
    for (const auto& [from, to] : table) replace_all(out, from, to);
    return out;
}

std::optional<std::string> catchup_url_for_mode(const std::string& stream_url, std::string_view mode,
                                                const std::optional<std::string>& source, std::int64_t start,
                                                std::int64_t stop) {
    const auto local_start = local_calendar(start);
    // Both ends must form a local date, or no address is built for any mode.
    if (!local_start || !local_calendar(stop)) return std::nullopt;
    CatchupValues v;
    v.start = start;
    v.stop = stop;
    // A span of 60 seconds or less counts as 60: stop - start = 30 gives duration 60 and
    // duration_min 1, and 5400 gives 90 minutes.
    v.duration = stop - start > 60 ? stop - start : 60;
    v.duration_min = v.duration / 60;
    v.now = now_unix();
    v.local_start = *local_start;

    // An empty template names no address at all.
    const bool has_template = source && !source->empty();
    // These modes use the template alone, while "append" adds the expanded template to the stream
    // URL. An absent or empty template gives nullopt in both cases.
    if (mode == "default" || mode == "timeshift") {
        if (!has_template) return std::nullopt;
        return expand_catchup_template(*source, v);
    }
    if (mode == "append") {
        if (!has_template) return std::nullopt;
        return stream_url + expand_catchup_template(*source, v);
    }
    if (mode == "shift") return with_utc_query(stream_url, v.start, v.now);
    if (mode == "flussonic" || mode == "flussonic-hls" || mode == "fs") {
        const auto slash = stream_url.rfind('/');
        if (slash == std::string::npos) return std::nullopt;
        return stream_url.substr(0, slash) + "/archive-" + std::to_string(v.start) + "-" +
               std::to_string(v.duration) + ".m3u8";
    }
    if (mode == "xc") return xc_address(stream_url, v);
    // An unknown mode gives no address.
    return std::nullopt;
}

std::string xtream_timeshift_url(const XtreamAccount& account, std::string_view stream_id, std::int64_t start,
                                 std::int64_t minutes) {
    // A start that cannot be converted falls back to the local time of epoch 0, then to a zeroed
    // std::tm. Unlike xc_address, the username and password are percent-encoded here, while
    // stream_id is used as given.
    const std::tm local = local_calendar(start).value_or(local_calendar(0).value_or(std::tm{}));
    return account.base + "/streaming/timeshift.php?username=" + percent_encode(account.username) +
           "&password=" + percent_encode(account.password) + "&stream=" + std::string(stream_id) +
           "&start=" + format_local(local, "%Y-%m-%d:%H-%M") + "&duration=" + std::to_string(minutes);
}

}  // namespace orvane
