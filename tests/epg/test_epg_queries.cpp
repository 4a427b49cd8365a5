// The guide window and the guide search: windows and offsets, programmes
// crossing the edges, unmapped channels, the search pattern.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/db.h"
#include "epg/epg.h"
#include "epg/guide_statements.h"
#include "epg_test_support.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

class GuideQueries : public ::testing::Test, protected testing::GuideCommands {
protected:
    void SetUp() override {
        app.add_playlist("pl", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.exec("INSERT INTO epg_sources(id, playlist_id, name) VALUES('s','pl','S')");
        for (const char* id : {"1", "2", "3"})
            app.exec(std::string("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, logo, seq) "
                                 "VALUES('pl::") + id + "','pl','" + id + "','Chan " + id + "','chan " + id +
                     "','http://logo/" + id + "',0)");
        app.exec("INSERT INTO epg_mappings(live_channel_id, source_id, epg_channel_id) VALUES('pl::1','s','g1')");
        app.exec("INSERT INTO epg_mappings(live_channel_id, source_id, epg_channel_id) VALUES('pl::2','gone','g1')");
    }
    void programme(const std::string& channel, std::int64_t start, std::int64_t stop, const std::string& title,
                   const std::string& desc = "") {
        auto conn = app.state().db->lock();
        auto st = conn->prepare(
            "INSERT INTO epg_programs(source_id, channel_id, start, stop, title, description) VALUES('s',?1,?2,?3,?4,?5)");
        st.bind(1, channel).bind(2, start).bind(3, stop).bind(4, title);
        if (desc.empty()) st.bind(5, nullptr);
        else st.bind(5, desc);
        st.run();
    }
    std::vector<std::string> titles(const Json& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p["title"]);
        return out;
    }
    void offset(int minutes) {
        update_settings(*app.state().settings, [&](Settings& s) { s.epg_time_offset_minutes = minutes; });
    }
};

TEST_F(GuideQueries, WindowEdgesOffsetsAndUnmappedChannels) {
    const std::int64_t h = 3600, t20 = 1710532800;  // 2024-03-15 20:00 UTC
    programme("g1", t20 - h, t20, "Before");
    programme("g1", t20, t20 + h, "Twenty");
    programme("g1", t20 + h, t20 + 2 * h, "TwentyOne");
    programme("g1", t20 + 2 * h, t20 + 3 * h, "TwentyTwo");
    struct Case {
        int offset;
        std::int64_t from, to;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {0, t20, t20 + 2 * h, {"Twenty", "TwentyOne"}},      // ends at from / starts at to: out
        {0, t20 + 30 * 60, t20 + 90 * 60, {"Twenty", "TwentyOne"}},
        {0, t20 + h, t20 + h, {}},                           // from >= to: nothing
        {60, t20 + h + 30 * 60, t20 + h + 45 * 60, {"Twenty"}},  // shown 21:00-22:00
        {-30, t20, t20 + 10 * 60, {"Twenty"}},               // asks stored 20:30-20:40
    };
    for (const Case& c : cases) {
        offset(c.offset);
        const Json w = ok("get_epg_window", {{"channelIds", {"pl::1", "pl::2", "pl::3", "pl::1"}}, {"from", c.from}, {"to", c.to}});
        EXPECT_EQ(titles(w["pl::1"]), c.titles) << c.offset << " " << c.from - t20;
        EXPECT_EQ(w["pl::2"], Json::array());  // mapped to a removed source
        EXPECT_EQ(w["pl::3"], Json::array());  // no mapping
        EXPECT_EQ(w.size(), 3u);
    }
    offset(60);
    const Json w = ok("get_epg_window", {{"channelIds", {"pl::1"}}, {"from", t20 + h + 30 * 60}, {"to", t20 + h + 45 * 60}});
    EXPECT_EQ(w["pl::1"][0], Json({{"channelId", "pl::1"}, {"start", t20 + h}, {"stop", t20 + 2 * h}, {"title", "Twenty"},
                                   {"subtitle", nullptr}, {"description", nullptr}, {"category", nullptr},
                                   {"icon", nullptr}, {"episodeNum", nullptr}, {"rating", nullptr}}));
    EXPECT_EQ(ok("get_epg_window", {{"channelIds", Json::array()}, {"from", 0}, {"to", 1}}), Json::object());
}

TEST_F(GuideQueries, Search) {
    const std::int64_t now = now_unix();
    programme("g1", now - 7200, now - 3600, "Old news");
    programme("g1", now + 600, now + 1200, "Evening News", "the day");
    programme("g1", now - 60, now + 60, "Film", "a story of news");
    programme("g1", now + 2000, now + 3000, "100% sport");
    const auto search = [&](const std::string& q, std::optional<int> limit = std::nullopt) {
        Json args{{"playlistId", "pl"}, {"query", q}};
        if (limit) args["limit"] = *limit;
        return ok("search_epg", args);
    };
    const Json hits = search("  NEWS ");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], Json({{"channelId", "pl::1"}, {"channelName", "Chan 1"}, {"logo", "http://logo/1"},
                             {"start", now - 60}, {"stop", now + 60}, {"title", "Film"},
                             {"description", "a story of news"}, {"category", nullptr}}));
    EXPECT_EQ(hits[1]["title"], "Evening News");
    EXPECT_EQ(search("").size(), 3u);
    EXPECT_EQ(search("", 1).size(), 1u);
    EXPECT_EQ(search("0_%").size(), 1u);  // wildcards stay wildcards
    EXPECT_EQ(search("nothing like it").size(), 0u);
}

TEST_F(GuideQueries, SearchIndexKeepsTheRowsOfTheLikeTest) {
    // The trigram index narrows the read; the LIKE test decides. Each query
    // against the titles below, with the titles it must find in start order.
    const std::int64_t now = now_unix();
    const std::vector<std::string> titles_in_order = {
        "Journal de 20h", "Le JOURNAL", "Été indien", "ÉTÉ INDIEN", "Say \"hi\" AND bye", "Ciné-club", "Sport*Live",
        "ab", "jou rna nal"};
    for (std::size_t i = 0; i < titles_in_order.size(); ++i)
        programme("g1", now + 100 * (static_cast<std::int64_t>(i) + 1), now + 100 * (static_cast<std::int64_t>(i) + 2),
                  titles_in_order[i], i == 5 ? "un film noir" : "");
    programme("g1", now - 500, now - 100, "Journal passé");  // ended: never found
    programme("g1", now - 36000, now + 50, "Journal marathon");  // on for ten hours: found first
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        // ASCII case folded, as LIKE does; the one holding its trigrams apart is out.
        {"journal", {"Journal marathon", "Journal de 20h", "Le JOURNAL"}},
        {"Été", {"Été indien"}},                 // LIKE keeps non-ASCII case
        {"\"hi\" AND", {"Say \"hi\" AND bye"}},  // quotes and operators are plain text
        {"film noir", {"Ciné-club"}},            // found by its description
        {"jour%20h", {"Journal de 20h"}},        // a wildcard between two runs
        {"sport*", {"Sport*Live"}},              // FTS syntax is plain text
        {"ab", {"ab"}},                          // too short for trigrams
        {"NEAR(a b)", {}},
        {"", {"Journal marathon", "Journal de 20h", "Le JOURNAL", "Été indien", "ÉTÉ INDIEN", "Say \"hi\" AND bye",
              "Ciné-club", "Sport*Live", "ab", "jou rna nal"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& hit : ok("search_epg", {{"playlistId", "pl"}, {"query", c.query}})) got.push_back(hit["title"]);
        EXPECT_EQ(got, c.titles) << c.query;
        // The walk in start order (a cap of 0) and the trigram candidates
        // (a cap never reached) answer the same.
        for (std::int64_t cap : {0, 1000000}) {
            auto conn = app.state().db->lock();
            got.clear();
            for (const auto& hit : search_epg_with_cap(*conn, "pl", c.query, 200, now, cap)) got.push_back(hit["title"]);
            EXPECT_EQ(got, c.titles) << c.query << " cap " << cap;
        }
    }
    // Rows removed, changed and swept with their source leave the index in step.
    app.exec("UPDATE epg_programs SET title='Magazine' WHERE title='Le JOURNAL'");
    app.exec("DELETE FROM epg_programs WHERE title='Journal de 20h'");
    EXPECT_EQ(ok("search_epg", {{"playlistId", "pl"}, {"query", "journal"}}).size(), 1u);  // the marathon
    EXPECT_EQ(ok("search_epg", {{"playlistId", "pl"}, {"query", "magazine"}}).size(), 1u);
    app.exec("DELETE FROM epg_sources WHERE id='s'");
    EXPECT_EQ(app.rows("SELECT rowid FROM epg_search WHERE epg_search MATCH '\"ind\"'").size(), 0u);
}

TEST_F(GuideQueries, BoundedWindowKeepsTheRowsOfTheWholeWalk) {
    // Programmes of every length crossing each other and the window's edges
    // (a long one started well before the others, one ending where the next
    // starts, one with its stop before its start), two sources, and windows
    // around every edge: the bounded statement answers what the unbounded
    // one does, in the same order.
    app.exec("INSERT INTO epg_sources(id, playlist_id, name) VALUES('s2','pl','S2')");
    app.exec("UPDATE epg_mappings SET source_id='s2', epg_channel_id='g2' WHERE live_channel_id='pl::2'");
    const std::int64_t t = 1710532800, h = 3600;
    const std::vector<std::pair<std::int64_t, std::int64_t>> spans = {
        {t - 30 * h, t - 29 * h}, {t - 6 * h, t + 6 * h}, {t - h, t},           {t, t + h},
        {t + 1, t + 2},           {t + 30, t + 90},       {t + h, t + h},       {t + 2 * h, t + h},
        {t + 3 * h, t + 4 * h},   {t - 2 * h, t + 3 * h}, {t + 10 * h, t + 11 * h}};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        programme("g1", spans[i].first, spans[i].second, "one " + std::to_string(i));
        auto conn = app.state().db->lock();
        auto st = conn->prepare(
            "INSERT INTO epg_programs(source_id, channel_id, start, stop, title) VALUES('s2','g2',?1,?2,?3)");
        st.bind(1, spans[i].first / 2 + t / 2).bind(2, spans[i].second / 2 + t / 2).bind(3, "two " + std::to_string(i));
        st.run();
    }
    const auto unbounded = [&](const std::string& channel, std::int64_t from, std::int64_t to) {
        std::vector<std::string> out;
        for (const auto& row : app.rows(
                 "SELECT p.title FROM epg_mappings m JOIN epg_programs p ON p.source_id=m.source_id AND "
                 "p.channel_id=m.epg_channel_id WHERE m.live_channel_id='" + channel + "' AND p.stop > " +
                 std::to_string(from) + " AND p.start < " + std::to_string(to) + " ORDER BY p.start"))
            out.push_back(row);
        return out;
    };
    std::vector<std::int64_t> edges;
    for (const auto& [start, stop] : spans)
        for (std::int64_t e : {start, stop})
            for (std::int64_t d : {-1, 0, 1}) edges.push_back(e + d);
    std::size_t nonempty = 0;
    for (std::int64_t from : edges) {
        for (std::int64_t length : {1, 60, 3600, 7 * 3600}) {
            const Json w = ok("get_epg_window", {{"channelIds", {"pl::1", "pl::2"}}, {"from", from}, {"to", from + length}});
            for (const char* channel : {"pl::1", "pl::2"}) {
                const auto expected = unbounded(channel, from, from + length);
                EXPECT_EQ(titles(w[channel]), expected) << channel << " " << from - t << " " << length;
                nonempty += !expected.empty();
            }
        }
    }
    EXPECT_GT(nonempty, edges.size());  // the windows do meet the programmes
}

TEST_F(GuideQueries, HotStatementsUseTheirIndexes) {
    // The plans of the window's, now and next's and the search's statements,
    // as the commands prepare them.
    const auto plan = [&](const std::string& sql) {
        std::string out;
        for (const auto& row : app.rows("EXPLAIN QUERY PLAN " + sql)) out += row + "\n";
        return out;
    };
    // A common or short query walks the programmes in start order, from a
    // lower bound, and stops at the limit: no sort.
    const std::string search = plan(kSearchByStartSql);
    EXPECT_NE(search.find("SEARCH p USING INDEX idx_epg_programs_start (start>?)"), std::string::npos) << search;
    EXPECT_EQ(search.find("TEMP B-TREE"), std::string::npos) << search;
    // A query with a run long enough for trigrams is read from the search
    // index, each hit's programme by its row id and its mapping by index.
    const std::string trigram = plan(kSearchTrigramSql);
    EXPECT_NE(trigram.find("VIRTUAL TABLE INDEX"), std::string::npos) << trigram;
    EXPECT_NE(trigram.find("SEARCH p USING INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << trigram;
    EXPECT_NE(trigram.find("USING INDEX idx_epg_mappings_guide (source_id=? AND epg_channel_id=?)"), std::string::npos)
        << trigram;
    // Walked in start order on the start index or on the index that also
    // holds the stop time (made for the channel lists' now and next), from
    // a lower bound: never from the channel's oldest programme.
    for (const char* sql : {kEpgWindowSql, kNowNextSql}) {
        const std::string window = plan(sql);
        const std::string range = sql == kEpgWindowSql ? "start>? AND start<?)" : "start>?)";
        EXPECT_TRUE(window.find("INDEX idx_epg_programs_channel_start (source_id=? AND channel_id=? AND " + range) !=
                        std::string::npos ||
                    window.find("INDEX idx_epg_programs_channel_window (source_id=? AND channel_id=? AND " + range) !=
                        std::string::npos)
            << window;
        EXPECT_EQ(window.find("TEMP B-TREE"), std::string::npos) << window;
    }
}

}  // namespace
}  // namespace orvane
