// Keyword rules: reading, storing and booking from a small guide.
#include "core/clock.h"
#include "core/error.h"
#include "core/kv.h"
#include "recorder_test_support.h"

namespace orvane::testing {
namespace {

TEST(RecordingRules, ParseTable) {
    // An unknown member such as extra is dropped and missing members take their defaults. The
    // keyword is kept untrimmed, and {} gives a disabled rule.
    const auto rules = parse_recording_rules(
        R"([{"keyword":" Match ","enabled":true,"extra":1},)"
        R"({"id":"r2","keyword":"x","channelId":"pl::1","channelName":"Un","enabled":false,"matchTitleOnly":true,"createdAt":42},)"
        R"({}])");
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(recording_rule_to_json(rules[0]).dump(),
              R"({"id":"","keyword":" Match ","channelId":null,"channelName":null,"enabled":true,"matchTitleOnly":false,"createdAt":0})");
    EXPECT_EQ(recording_rule_to_json(rules[1]).dump(),
              R"({"id":"r2","keyword":"x","channelId":"pl::1","channelName":"Un","enabled":false,"matchTitleOnly":true,"createdAt":42})");
    EXPECT_FALSE(rules[2].enabled);

    // Each of these is refused with Error: a duplicate key, a non-list document, a non-object
    // element, a wrongly typed member, a fractional createdAt, non-JSON text and empty text.
    for (const char* bad : {R"([{"keyword":"a","keyword":"b"}])", R"({"keyword":"a"})", R"([1])",
                            R"([{"enabled":"yes"}])", R"([{"createdAt":1.5}])", "not json", ""})
        EXPECT_THROW(parse_recording_rules(bad), Error) << bad;
}

class RulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pins the clock to now, so every programme below has a fixed place relative to the
        // present.
        set_unix_clock_for_tests([this] { return now; });
        f.add_channel("pl::1", "pl", "Sport 1", "http://img/1.png");
        f.add_channel("pl::2", "pl", "Cinéma");
        // pl::3 gets no guide mapping, so no programme can ever be found for it.
        f.add_channel("pl::3", "pl", "Sans guide");
        f.map_channel("pl::1", "pl", "sport1");
        f.map_channel("pl::2", "pl", "cine");
        f.add_programme("sport1", now + 600, now + 4200, "Grand MATCH du soir");
        // This programme began at now - 60, so no rule books it.
        f.add_programme("sport1", now - 60, now + 500, "Match déjà commencé");
        // Only the description holds the keyword.
        f.add_programme("sport1", now + 5000, now + 6000, "Magazine", std::string("Résumé du match"));
        // Only this title holds "100", which the percent keyword case relies on.
        f.add_programme("sport1", now + 7000, now + 8000, "Top 100 des buts");
        f.add_programme("cine", now + 900, now + 2000, "Film: match point");
    }
    void TearDown() override { set_unix_clock_for_tests(nullptr); }

    void save(const std::string& json) {
        auto conn = f.app.state().db->lock();
        kv_set(*conn, "recording_rules", json);
    }
    // The offset moves guide times into shown time before the booking. The result is the number of
    // new bookings.
    std::int64_t apply(std::int64_t offset_minutes = 0) {
        auto conn = f.app.state().db->lock();
        return apply_recording_rules(*conn, offset_minutes);
    }

    std::int64_t now = 1800000000;
    RecorderFixture f;
};

TEST_F(RulesTest, BooksFutureProgrammesOnceWhateverHappensToTheBooking) {
    save(R"([{"keyword":" match ","enabled":true}])");
    EXPECT_EQ(apply(), 3);  // title (any case), description, another channel; never one already started
    // Each booking copies the channel name and poster, with ∅ where the channel has no poster, and
    // leaves the stream address and output path empty.
    EXPECT_EQ(f.app.rows("SELECT channel_id, channel_name, title, scheduled_start - 1800000000, "
                         "scheduled_stop - 1800000000, status, stream_url, output_path, poster FROM recordings "
                         "ORDER BY scheduled_start"),
              (std::vector<std::string>{"pl::1|Sport 1|Grand MATCH du soir|600|4200|scheduled|||http://img/1.png",
                                        "pl::2|Cinéma|Film: match point|900|2000|scheduled|||∅",
                                        "pl::1|Sport 1|Magazine|5000|6000|scheduled|||http://img/1.png"}));
    // A programme booked once is not booked again on a later run.
    EXPECT_EQ(apply(), 0);
    f.app.exec("UPDATE recordings SET status='cancelled'");
    EXPECT_EQ(apply(), 0) << "a cancelled booking is not made again";
}

TEST_F(RulesTest, TitleOnlyChannelLimitWildcardsAndSkippedRules) {
    const struct {
        std::string rules;
        std::int64_t booked;
    } cases[] = {
        {R"([{"keyword":"match","enabled":true,"matchTitleOnly":true}])", 2},
        {R"([{"keyword":"match","enabled":true,"channelId":"pl::2"}])", 1},
        {R"([{"keyword":"match","enabled":true,"channelId":"pl::3"}])", 0},
        {R"([{"keyword":"100%","enabled":true}])", 1},
        {R"([{"keyword":"match","enabled":false}])", 0},
        {R"([{"keyword":"match"}])", 0},
        {R"([{"keyword":"   ","enabled":true}])", 0},
        {"not a list", 0},
    };
    // Title-only drops Magazine. The pl::2 limit keeps one match, and unmapped pl::3 books
    // nothing. The "100%" keyword books only the "Top 100" title. A disabled rule, a missing
    // enabled flag, a blank keyword and a non-list document book nothing, without throwing.
    for (const auto& c : cases) {
        // Bookings are cleared before each case, so each count starts from none.
        f.app.exec("DELETE FROM recordings");
        save(c.rules);
        EXPECT_EQ(apply(), c.booked) << c.rules;
    }
}

TEST_F(RulesTest, GuideOffsetShiftsBookingsAndMatchesManualBookings) {
    save(R"([{"keyword":"Grand","enabled":true}])");
    // The user booked the programme from the guide, in shown time (+60 min).
    {
        auto conn = f.app.state().db->lock();
        // These times are the guide times moved by +3600 s, the same as apply(60) would book.
        schedule_recording(*conn, "pl::1", "Grand MATCH du soir", now + 600 + 3600, now + 4200 + 3600);
    }
    EXPECT_EQ(apply(60), 0) << "the manual booking is the same programme";
    f.app.exec("DELETE FROM recordings");
    EXPECT_EQ(apply(60), 1);
    // 600 and 4200 moved by 60 minutes give 4200 and 7800.
    EXPECT_EQ(f.app.text("SELECT (scheduled_start - 1800000000) || ',' || (scheduled_stop - 1800000000) FROM recordings"),
              "4200,7800");

    // Shifted back by two hours, a programme 10 minutes ahead in provider
    // time has already started in shown time.
    f.app.exec("DELETE FROM recordings");
    EXPECT_EQ(apply(-120), 0);
}

TEST_F(RulesTest, ListAndSaveWriteAllSevenKeys) {
    auto conn = f.app.state().db->lock();
    EXPECT_TRUE(list_recording_rules(*conn).empty());
    // The unknown member zz is dropped, and every missing member is written with its default.
    save_recording_rules(*conn, {recording_rule_from_json(Json::parse(R"({"id":"a","keyword":"k","zz":1})"))});
    EXPECT_EQ(*kv_get(*conn, "recording_rules"),
              R"([{"id":"a","keyword":"k","channelId":null,"channelName":null,"enabled":false,"matchTitleOnly":false,"createdAt":0}])");
    EXPECT_EQ(list_recording_rules(*conn).size(), 1u);
    // A stored value that is not a list reads as no rules, not as an error.
    kv_set(*conn, "recording_rules", R"({"not":"a list"})");
    EXPECT_TRUE(list_recording_rules(*conn).empty());
}

}  // namespace
}  // namespace orvane::testing
