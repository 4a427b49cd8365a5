// Catch-up addresses: the template placeholders and modes as pure functions
// in fixed time zones, and the resolver against a real database and the
// fake portal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/clock.h"
#include "fakes/error_text.h"
#include "playback/catchup_internal.h"
#include "playback/play_fixtures.h"
#include "playback/playback.h"
#include "providers/xtream/xtream.h"

namespace orvane {
namespace {

using fake::error_of;
using fake::Reply;
using fake::RecordedRequest;
using namespace play_test;

// The fixed clock reading shows up as lutc=1800000000 in the URLs, and as offset 1800000000 −
// 1700000000 = 100000000 in the template test.
constexpr std::int64_t kNow = 1'800'000'000;
// Zones as POSIX rules, so no zone database is needed.
constexpr const char* kParis = "CET-1CEST,M3.5.0,M10.5.0/3";
// POSIX offsets are written with the sign inverted, so "-5:30" means 5 hours 30 minutes ahead of
// UTC, with no summer time.
constexpr const char* kKolkata = "IST-5:30";
constexpr const char* kUtc = "UTC0";

// Holds the wall clock and the local zone for one test.
class ZoneAndClock {
public:
    // Saves any existing TZ so the destructor can restore it, then sets the zone and fixes the
    // clock at kNow.
    explicit ZoneAndClock(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        set(zone);
        set_unix_clock_for_tests([] { return kNow; });
    }
    // If TZ was unset before the test, it is removed again rather than set to an empty value.
    // tzset makes the C library reread it.
    ~ZoneAndClock() {
        set_unix_clock_for_tests(nullptr);
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Can be called in the middle of a test to switch zones. Without tzset, local-time conversions
    // would keep using the old zone.
    void set(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(CatchupTemplate, EveryPlaceholderInEachZone) {
    ZoneAndClock zc(kUtc);
    // Both ${x} and {x} forms are filled in, while an unknown {x} is left verbatim.
    const std::string tmpl =
        "s=${start}/{start} e=${end}/{end} t=${timestamp}/{timestamp} d=${duration}/{duration} "
        "o=${offset}/{offset} u={utc} ue={utcend} l={lutc} {Y}-{m}-{d} {H}:{M}:{S} dm={duration_min} {x}";
    struct Case {
        const char* zone;
        std::string calendar;
    };
    // 1700000000 is 2023-11-14 22:13:20 UTC.
    for (const Case& c : {Case{kUtc, "2023-11-14 22:13:20"}, Case{kParis, "2023-11-14 23:13:20"},
                          Case{kKolkata, "2023-11-15 03:43:20"}}) {
        zc.set(c.zone);
        // The span 1700005400 − 1700000000 = 5400 s gives duration 5400 and duration_min 90. Only
        // the calendar fields follow the zone: Paris is +1 in November, and Kolkata's +5:30 moves
        // the time past midnight to the 15th.
        const auto url = catchup_url_for_mode("http://h/x", "default", tmpl, 1'700'000'000, 1'700'005'400);
        ASSERT_TRUE(url);
        EXPECT_EQ(*url, "s=1700000000/1700000000 e=1700005400/1700005400 t=1700000000/1700000000 d=5400/5400 "
                        "o=100000000/100000000 u=1700000000 ue=1700005400 l=1800000000 " +
                            c.calendar + " dm=90 {x}")
            << c.zone;
    }
}

TEST(CatchupModes, AddressOfEachMode) {
    ZoneAndClock zc(kParis);
    const std::int64_t start = 1'700'000'000, stop = 1'700'003'600;
    const std::string live = "http://tv.example:8000/live/user/pass/1234.ts";
    struct Case {
        std::string stream, mode;
        std::optional<std::string> source;
        std::optional<std::string> url;
    };
    // Default and timeshift need a non-empty template. Append adds its template to the stream.
    // Shift adds utc and lutc after "?" or "&". The flussonic forms replace the last path segment
    // with archive-start-duration.m3u8. Xc rebuilds /live/user/pass/id as timeshift.php, with the
    // local start time to the minute and the duration in minutes: 22:13 UTC is 23:13 in Paris, and
    // 3600 s is 60. Mode names are case-sensitive, and "auto" is not handled at this level.
    const std::vector<Case> cases = {
        {live, "default", "http://arc/{utc}-{duration}", "http://arc/1700000000-3600"},
        {live, "timeshift", "http://arc/{Y}{m}{d}", "http://arc/20231114"},
        {live, "default", std::nullopt, std::nullopt},
        {live, "default", std::string(""), std::nullopt},
        {live, "append", "?s=${start}&e=${end}", live + "?s=1700000000&e=1700003600"},
        {live, "append", std::nullopt, std::nullopt},
        {live, "shift", std::nullopt, live + "?utc=1700000000&lutc=1800000000"},
        {"http://h/a.m3u8?token=1", "shift", std::nullopt, "http://h/a.m3u8?token=1&utc=1700000000&lutc=1800000000"},
        {"http://h/ch/index.m3u8", "flussonic", std::nullopt, "http://h/ch/archive-1700000000-3600.m3u8"},
        {"http://h/ch/index.m3u8", "flussonic-hls", std::nullopt, "http://h/ch/archive-1700000000-3600.m3u8"},
        {"http://h/ch/index.m3u8", "fs", std::nullopt, "http://h/ch/archive-1700000000-3600.m3u8"},
        {"no-slash", "fs", std::nullopt, std::nullopt},
        {live, "xc", std::nullopt,
         "http://tv.example:8000/streaming/timeshift.php?username=user&password=pass&stream=1234&"
         "start=2023-11-14:23-13&duration=60"},
        {"https://tv.example:443/a/live/u%20x/p/99", "xc", std::nullopt,
         "https://tv.example/streaming/timeshift.php?username=u%20x&password=p&stream=99&"
         "start=2023-11-14:23-13&duration=60"},
        {"http://tv.example/live/u/p", "xc", std::nullopt, std::nullopt},
        {"http://tv.example/vod/u/p/1.ts", "xc", std::nullopt, std::nullopt},
        {"not a url", "xc", std::nullopt, std::nullopt},
        {live, "DEFAULT", "http://arc/{utc}", std::nullopt},
        {live, "auto", "http://arc/{utc}", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catchup_url_for_mode(c.stream, c.mode, c.source, start, stop), c.url) << c.mode << " " << c.stream;
}

TEST(CatchupModes, DurationsAndTimesOffTheCalendar) {
    ZoneAndClock zc(kUtc);
    struct Case {
        std::int64_t length;
        std::string expected;
    };
    // The duration is raised to at least 60 s, so 30 and −500 both become 60. Minutes are the
    // seconds divided by 60, rounded down but never below 1: 119 → 1, 7260 → 121.
    for (const Case& c : {Case{30, "60/1"}, Case{119, "119/1"}, Case{-500, "60/1"}, Case{7260, "7260/121"}})
        EXPECT_EQ(catchup_url_for_mode("u", "default", "{duration}/{duration_min}", 1000, 1000 + c.length),
                  c.expected);
    // Times far outside the calendar give null in every mode, even for the "default" template "x",
    // which has no placeholder.
    for (const char* mode : {"default", "shift", "fs", "xc"}) {
        EXPECT_EQ(catchup_url_for_mode("http://h/live/u/p/1.ts", mode, "x", 1000, 9'000'000'000'000'000),
                  std::nullopt);
        EXPECT_EQ(catchup_url_for_mode("http://h/live/u/p/1.ts", mode, "x", -9'000'000'000'000'000, 1000),
                  std::nullopt);
    }
}

TEST(CatchupAddress, XtreamTimeshiftAcrossTheSpringChangeAndTheOffsetSetting) {
    ZoneAndClock zc(kParis);
    TestApp app;
    // The credentials "a b" and "p&q" show up percent-encoded as a%20b and p%26q.
    app.add_playlist("x", "xtream", std::string("http://panel.example"), std::string("a b"), std::string("p&q"));
    add_channel(app, "x::7", "x", "7", std::nullopt, std::nullopt);
    // 01:30 winter time to 03:30 summer time on 2026-03-29: one real hour.
    const std::int64_t start = 1'774'744'200, stop = 1'774'747'800;
    struct Case {
        std::int32_t offset_minutes;
        std::string start_text;
        std::int64_t minutes;
    };
    // The offset moves only the start text. +60 min gives 01:30 UTC, shown as 03:30 CEST. −90 min
    // gives 23:00 UTC on the 28th, shown as 00:00 CET on the 29th.
    for (const Case& c : {Case{0, "2026-03-29:01-30", 60}, Case{60, "2026-03-29:03-30", 60},
                          Case{-90, "2026-03-29:00-00", 60}}) {
        app.state().settings->update([&](Settings& s) { s.catchup_time_offset_minutes = c.offset_minutes; });
        const auto s = resolve_catchup_url(app.state(), "x::7", start, stop);
        EXPECT_EQ(s.url, "http://panel.example/streaming/timeshift.php?username=a%20b&password=p%26q&stream=7&start=" +
                             c.start_text + "&duration=" + std::to_string(c.minutes));
        EXPECT_EQ(s.kind, "catchup");
        EXPECT_EQ(s.user_agent, "OrvanePlayer/0.2");
        EXPECT_EQ(s.referer, std::nullopt);
    }
    app.state().settings->update([&](Settings& s) { s.catchup_time_offset_minutes = 0; });
    // A 30-second span and a negative span both round up to the one-minute minimum.
    EXPECT_TRUE(resolve_catchup_url(app.state(), "x::7", start, start + 30).url.ends_with("&duration=1"));
    EXPECT_TRUE(resolve_catchup_url(app.state(), "x::7", start, start - 600).url.ends_with("&duration=1"));
    zc.set(kKolkata);
    // 00:30 UTC plus 5 hours 30 is 06:00 in Kolkata.
    EXPECT_TRUE(resolve_catchup_url(app.state(), "x::7", start, stop).url.ends_with("&start=2026-03-29:06-00&duration=60"));
}

TEST(CatchupAddress, M3uModeChoiceAndFallbacks) {
    ZoneAndClock zc(kUtc);
    TestApp app;
    // In auto, the address picks the mode: an Xtream-shaped live URL gives xc, and a plain address
    // gives shift. A channel's catchup attribute overrides that, while an empty attribute falls
    // back to the address. The playlist's "fs" wins over f::1's "shift". The unrecognised "SHIFT"
    // on playlist c falls back to address detection, and c::1 gets xc.
    app.add_playlist("a", "m3u", std::nullopt, std::nullopt, std::nullopt);  // catchupMode "auto"
    app.add_playlist("f", "m3u", std::nullopt, std::nullopt, std::nullopt, prefs_with(R"("catchupMode":"fs")"));
    app.add_playlist("c", "m3u", std::nullopt, std::nullopt, std::nullopt, prefs_with(R"("catchupMode":"SHIFT")"));
    const std::string xc_live = "http://tv.example:8080/live/u/p/55.ts";
    add_channel(app, "a::1", "a", "1", xc_live, std::nullopt);
    add_channel(app, "a::2", "a", "2", std::string("http://cdn.example/ch.m3u8?k=1"), std::nullopt);
    add_channel(app, "a::3", "a", "3", std::string("http://cdn.example/ch/index.m3u8"), R"({"catchup":"flussonic"})");
    add_channel(app, "a::4", "a", "4", std::string("http://cdn.example/4"), R"({"catchup":"append"})", 0,
                std::string("?from={utc}"));
    add_channel(app, "a::5", "a", "5", std::string("http://cdn.example/5"), R"({"catchup":""})", 0,
                std::string("http://arc/{utc}"));
    add_channel(app, "a::6", "a", "6", std::nullopt, R"({"catchup":"default"})", 0, std::string("http://arc/{utc}"));
    add_channel(app, "f::1", "f", "1", std::string("http://cdn.example/ch/index.m3u8"), R"({"catchup":"shift"})");
    add_channel(app, "c::1", "c", "1", xc_live, std::nullopt);
    // Only playlist f's user agent reaches its streams; the rest resolve with no user agent.
    app.exec("UPDATE playlists SET user_agent='ListAgent' WHERE id='f'");

    const std::int64_t start = 1'700'000'000, stop = 1'700'001'800;
    struct Case {
        std::string id, url;
    };
    const std::vector<Case> cases = {
        {"a::1", "http://tv.example:8080/streaming/timeshift.php?username=u&password=p&stream=55&"
                 "start=2023-11-14:22-13&duration=30"},
        {"a::2", "http://cdn.example/ch.m3u8?k=1&utc=1700000000&lutc=1800000000"},
        {"a::3", "http://cdn.example/ch/archive-1700000000-1800.m3u8"},
        {"a::4", "http://cdn.example/4?from=1700000000"},
        {"a::5", "http://cdn.example/5?utc=1700000000&lutc=1800000000"},
        {"a::6", "http://arc/1700000000"},
        {"f::1", "http://cdn.example/ch/archive-1700000000-1800.m3u8"},
        {"c::1", "http://tv.example:8080/streaming/timeshift.php?username=u&password=p&stream=55&"
                 "start=2023-11-14:22-13&duration=30"},
    };
    for (const auto& c : cases) {
        const auto s = resolve_catchup_url(app.state(), c.id, start, stop);
        EXPECT_EQ(s.url, c.url) << c.id;
        EXPECT_EQ(s.user_agent, c.id == "f::1" ? std::optional<std::string>("ListAgent") : std::nullopt) << c.id;
        EXPECT_TRUE(s.headers.empty());
    }
    // An out-of-range time is reported as no catch-up for the channel, and an unknown id as a
    // missing channel.
    EXPECT_EQ(error_of([&] { resolve_catchup_url(app.state(), "a::2", 9'000'000'000'000'000, 9'000'000'000'000'100); }),
              "Rattrapage non disponible pour cette chaîne");
    EXPECT_EQ(error_of([&] { resolve_catchup_url(app.state(), "a::404", start, stop); }), "chaîne introuvable");
}

// A portal whose archive tables are given per date; create_link echoes its command.
struct ArchivePortal : PortalFixture {
    // Each date maps either to the programme rows of that day or to a string, which makes the fake
    // answer that date with status 500.
    std::map<std::string, Json> days;

    ArchivePortal() {
        add_channel(app, "s::12", "s", "12", std::string("ffrt http://x/ch/12"), R"({"cmd":"ffrt http://x/ch/12"})");
        // The archive table is served only for ch_id 12 and a known date; otherwise the data is
        // empty. create_link echoes the command it received into the returned address, so the
        // result shows what was sent.
        portal.set_handler([this](const RecordedRequest& r) -> std::optional<Reply> {
            if (r.param("action") == "get_simple_data_table") {
                Reply reply;
                const auto it = days.find(r.param("date"));
                if (r.param("ch_id") != "12" || it == days.end()) {
                    reply.body = R"({"js":{"data":[]}})";
                } else if (it->second.is_string()) {
                    reply.status = 500;
                } else {
                    reply.body = Json{{"js", {{"data", it->second}}}}.dump();
                }
                return reply;
            }
            if (r.param("action") == "create_link") {
                Reply reply;
                reply.body = Json{{"js", {{"cmd", "auto http://cdn.example/arch?c=" + r.param("cmd")}}}}.dump();
                return reply;
            }
            // Returns no reply of its own for any other action.
            return std::nullopt;
        });
    }
};

TEST(CatchupAddress, PortalArchiveLookup) {
    ZoneAndClock zc(kUtc);
    // 2026-03-29 00:30 UTC.
    const std::int64_t start = 1'774'744'200, stop = start + 3600;
    struct Case {
        std::string name;
        std::map<std::string, Json> days;
        std::string result;  // address or error text
        std::vector<std::string> dates_asked;
    };
    const Json other = {{"start_timestamp", start - 3600}, {"id", 1}};
    // The first row whose start_timestamp equals start wins, whether the value is a number or
    // text, with blanks trimmed. A mark_archive of 0 in any form refuses the programme; an absent
    // one allows it. The id must be a non-empty string or an integer. A day that fails to load
    // moves the search to the day before. With no match, the live cmd is sent with utc and lutc
    // added.
    const std::vector<Case> cases = {
        {"exact start, integer id",
         {{"2026-03-29", Json::array({other, {{"start_timestamp", start}, {"id", 987}, {"mark_archive", 1}},
                                      {{"start_timestamp", start}, {"id", 988}}})}},
         "http://cdn.example/arch?c=auto /media/987.mpg", {"2026-03-29"}},
        {"text start and id, found the day before",
         {{"2026-03-28", Json::array({{{"start_timestamp", std::to_string(start)}, {"id", "abc"}}})}},
         "http://cdn.example/arch?c=auto /media/abc.mpg", {"2026-03-29", "2026-03-28"}},
        {"text start with blanks around it",
         {{"2026-03-29", Json::array({other, {{"start_timestamp", " " + std::to_string(start) + "\t"}, {"id", 42},
                                              {"mark_archive", " 1 "}}})}},
         "http://cdn.example/arch?c=auto /media/42.mpg", {"2026-03-29"}},
        {"first day fails to load",
         {{"2026-03-29", "fail"}, {"2026-03-28", Json::array({{{"start_timestamp", start}, {"id", 5}}})}},
         "http://cdn.example/arch?c=auto /media/5.mpg", {"2026-03-29", "2026-03-28"}},
        {"not kept (number)",
         {{"2026-03-29", Json::array({{{"start_timestamp", start}, {"id", 1}, {"mark_archive", 0}}})}},
         "Cette émission n'est pas disponible en replay sur ce portail", {"2026-03-29"}},
        {"not kept (text)",
         {{"2026-03-29", Json::array({{{"start_timestamp", start}, {"id", 1}, {"mark_archive", "0"}}})}},
         "Cette émission n'est pas disponible en replay sur ce portail", {"2026-03-29"}},
        {"not kept (text with blanks)",
         {{"2026-03-29", Json::array({{{"start_timestamp", start}, {"id", 1}, {"mark_archive", " 0 "}}})}},
         "Cette émission n'est pas disponible en replay sur ce portail", {"2026-03-29"}},
        {"no usable id",
         {{"2026-03-29", Json::array({{{"start_timestamp", start}, {"id", ""}}})}},
         "Le portail n'a pas donné l'identifiant de cette émission", {"2026-03-29"}},
        {"float id", {{"2026-03-29", Json::array({{{"start_timestamp", start}, {"id", 1.5}}})}},
         "Le portail n'a pas donné l'identifiant de cette émission", {"2026-03-29"}},
        {"no match: the live link with utc and lutc",
         {{"2026-03-29", Json::array({other})}},
         "http://cdn.example/arch?c=ffrt http://x/ch/12&utc=1774744200&lutc=1800000000",
         {"2026-03-29", "2026-03-28"}},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case keeps each case's request log separate.
        ArchivePortal f;
        f.days = c.days;
        std::string result;
        try {
            const auto s = resolve_catchup_url(f.app.state(), "s::12", start, stop);
            result = s.url;
            EXPECT_EQ(s.user_agent, std::nullopt);
            EXPECT_EQ(s.kind, "catchup");
        } catch (const std::exception& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.result) << c.name;
        std::vector<std::string> dates;
        // A failed fetch is tried on each of the portal's endpoints.
        for (const auto& r : f.portal.requests("get_simple_data_table"))
            if (dates.empty() || dates.back() != r.param("date")) dates.push_back(r.param("date"));
        EXPECT_EQ(dates, c.dates_asked) << c.name;
        // Every create_link in the archive lookup is sent with type tv_archive.
        for (const auto& r : f.portal.requests("create_link")) EXPECT_EQ(r.param("type"), "tv_archive");
        EXPECT_EQ(f.stored_token(), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace orvane
