// The on-demand film and series lists of a portal against the fake portal
// and a real database file, with the wall clock held still.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/clock.h"
#include "core/db.h"
#include "core/kv.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"
#include "fakes/test_app.h"
#include "providers/stalker/stalker.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {
namespace {

using fake::FakeServer;
using fake::RecordedRequest;
using fake::Reply;
using fake::StalkerPortal;

// Pinned "now" for the list tests; stored as fetched_at it reads 1800000000.
constexpr std::int64_t kNow = 1'800'000'000;

// A null or empty category becomes "*" and a missing or unknown sort becomes "added". name_asc and
// name_desc both become "name", and the search is trimmed: "  le  " gives "le".
TEST(StalkerListKeys, FromQueryArguments) {
    struct Case {
        std::optional<std::string> category, sort, search;
        StalkerListKey key;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, {"movie", "*", "added", ""}},
        {std::string(""), std::string("name_asc"), std::string("  le  "), {"movie", "*", "name", "le"}},
        {std::string("12"), std::string("name_desc"), std::nullopt, {"movie", "12", "name", ""}},
        {std::string("12"), std::string("rating_desc"), std::string(""), {"movie", "12", "added", ""}},
    };
    for (const auto& c : cases) {
        const auto key = stalker_list_key("movie", c.category, c.sort, c.search);
        EXPECT_EQ(key.category, c.key.category);
        EXPECT_EQ(key.sort, c.key.sort);
        EXPECT_EQ(key.search, c.key.search);
    }
}

// year_prefix trims leading space and needs four leading digits. read_vod_item turns a numeric id
// and director into strings, cuts year to its prefix and parses rating_imdb from a string. added
// is read as UTC: 2024-01-02 03:04:05 is 1704067200 + 86400 + 11045 = 1704164645. With actors
// empty, cast is "A, B". A tmdb_id of "-1" gives none.
TEST(StalkerVodItems, FieldRules) {
    EXPECT_EQ(year_prefix(" 2019-05-01"), "2019");
    EXPECT_EQ(year_prefix("19"), std::nullopt);
    EXPECT_EQ(year_prefix("20a9"), std::nullopt);

    auto item = read_vod_item(Json::parse(R"({"id":42,"name":"Été","cmd":"/m/42","poster":"p.jpg","cover":"c.jpg",
        "year":"2021-03-04","rating_imdb":"7.4","added":"2024-01-02 03:04:05","original_name":"Summer",
        "actors":"","cast":"A, B","director":5,"tmdb_id":"-1","trailer":"t"})"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "42");
    EXPECT_EQ(item->poster, "p.jpg");
    EXPECT_EQ(item->year, "2021");
    EXPECT_EQ(item->rating, 7.4);
    EXPECT_EQ(item->added, 1704164645);
    EXPECT_EQ(item->original_name, "Summer");
    EXPECT_EQ(item->cast, "A, B");
    EXPECT_EQ(item->director, "5");
    EXPECT_EQ(item->tmdb_id, std::nullopt);
    EXPECT_EQ(item->trailer, "t");

    // "N/A", month 13 and a two-digit year each give none, and an entry without id gives no item.
    auto bare = read_vod_item(Json::parse(R"({"id":"1","rating_imdb":"N/A","added":"2024-13-02 03:04:05","year":"19"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->rating, std::nullopt);
    EXPECT_EQ(bare->added, std::nullopt);
    EXPECT_EQ(bare->year, std::nullopt);
    EXPECT_EQ(read_vod_item(Json::parse(R"({"name":"no id"})")), std::nullopt);
}

// The unix clock is pinned to the fixture's now field for each test and unpinned in the
// destructor.
class StalkerLists : public ::testing::Test {
protected:
    StalkerLists() {
        set_unix_clock_for_tests([this] { return now; });
        HttpClientConfig config;
        config.follow_redirects = false;
        app.state().http_noredirect = HttpClient(config);
        app.add_playlist("P", "stalker", portal.portal_url() + "/c/", std::nullopt, std::nullopt);
        app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF' WHERE id='P'");
    }
    ~StalkerLists() override { set_unix_clock_for_tests(nullptr); }

    Playlist playlist() { return load_playlist(*app.state().db, "P"); }
    // Returns the list total reported for the key, with at most max_pages pages asked per call.
    std::optional<std::int64_t> ensure(const StalkerListKey& key, std::int64_t needed, std::int64_t max_pages = 6) {
        return ensure_stalker_list(app.state(), playlist(), key, needed, max_pages);
    }
    // Returns the p parameter of each list request of one type, in order.
    std::vector<std::string> pages_asked(const std::string& type = "vod") {
        std::vector<std::string> out;
        for (const auto& r : portal.list_requests(type)) out.push_back(r.param("p"));
        // The first page comes alone; the pages of one pass arrive in any order.
        if (!out.empty()) std::sort(out.begin() + 1, out.end());
        return out;
    }
    // Returns the stored token, or "∅" when there is none.
    std::string stored_token() {
        auto conn = app.state().db->lock();
        return kv_get(*conn, "stalker_token:P").value_or("∅");
    }

    std::int64_t now = kNow;
    FakeServer server;
    StalkerPortal portal{server};
    fake::TestApp app;
    const StalkerListKey all_films = stalker_list_key("movie", std::nullopt, std::nullopt, std::nullopt);
};

// The first page comes alone and reports page size 14 and total 300. Fifty items then need
// ceil(50/14) = 4 pages, so pages 2 to 4 follow, storing positions 0 to 55. The list query has a
// fixed parameter order, and a single handshake stores tok-1.
TEST_F(StalkerLists, FirstPassLearnsThePageSizeThenFetchesTheRest) {
    portal.set_list("vod", "*", StalkerPortal::titles(1, 300));
    EXPECT_EQ(ensure(all_films, 50), 300);
    EXPECT_EQ(pages_asked(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM stalker_list_items WHERE playlist_id='P'"), 56);
    EXPECT_EQ(app.rows("SELECT position, item_id FROM stalker_list_items WHERE position IN (0, 55) ORDER BY position"),
              (std::vector<std::string>{"0|P::v1", "55|P::v56"}));
    EXPECT_EQ(app.rows("SELECT page, total_items, page_size, fetched_at FROM stalker_pages ORDER BY page LIMIT 1"),
              (std::vector<std::string>{"1|300|14|1800000000"}));
    EXPECT_EQ(app.text("SELECT stream_url FROM vod_movies WHERE id='P::v56'"), "/media/56.mpg");
    const auto first = portal.list_requests("vod")[0];
    EXPECT_EQ(first.query,
              "type=vod&action=get_ordered_list&category=*&genre=*&sortby=added&p=1&movie_id=0&season_id=0&"
              "episode_id=0&fav=0&hd=0&not_ended=0&JsHttpRequest=1-xml");
    EXPECT_EQ(portal.requests("handshake").size(), 1u);
    EXPECT_EQ(stored_token(), "tok-1");
}

// A page exactly kStalkerPageFreshSecs old is still fresh, so nothing is asked.
TEST_F(StalkerLists, FreshPagesAreReusedForSixHours) {
    portal.set_list("vod", "*", StalkerPortal::titles(1, 300));
    ensure(all_films, 42);
    server.clear_requests();
    now = kNow + kStalkerPageFreshSecs;
    EXPECT_EQ(ensure(all_films, 42), 300);
    EXPECT_TRUE(pages_asked().empty());

    // Page 2 stale, pages 1 and 3 fresh: only page 2, and only its positions.
    app.exec("UPDATE stalker_pages SET fetched_at=fetched_at-1 WHERE page=2");
    // Page 2 covers positions 14 to 27. Once it is one second stale, only it is asked again.
    // Positions 14 to 27 get the new ids v1001+14 = v1015 to v1028, while 13 and 28 keep "old".
    app.exec("UPDATE stalker_list_items SET item_id='old' WHERE position BETWEEN 13 AND 28");
    portal.set_list("vod", "*", StalkerPortal::titles(1001, 300));
    EXPECT_EQ(ensure(all_films, 42), 300);
    EXPECT_EQ(pages_asked(), (std::vector<std::string>{"2"}));
    EXPECT_EQ(app.rows("SELECT position, item_id FROM stalker_list_items WHERE position IN (13, 14, 27, 28) "
                       "ORDER BY position"),
              (std::vector<std::string>{"13|old", "14|P::v1015", "27|P::v1028", "28|old"}));
}

TEST_F(StalkerLists, PageSizeAndTotalAsReported) {
    // No max_page_items: 14 a page; a total of 0 needs one page at most.
    portal.set_list("vod", "*", {}, std::nullopt);
    EXPECT_EQ(ensure(all_films, 100), 0);
    EXPECT_EQ(pages_asked(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(app.text("SELECT page_size FROM stalker_pages"), "14");

    const auto drama = stalker_list_key("series", std::string("5"), std::string("name_asc"), std::nullopt);
    // Twenty-five titles at 10 a page take three pages. The last series gets seq 24 and the key's
    // category "5".
    portal.set_list("series", "5", StalkerPortal::titles(1, 25), 10);
    EXPECT_EQ(ensure(drama, 100), 25);
    EXPECT_EQ(pages_asked("series"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(app.rows("SELECT id, category_id, seq FROM vod_series ORDER BY seq DESC LIMIT 1"),
              (std::vector<std::string>{"P::s25|5|24"}));
}

TEST_F(StalkerLists, BudgetAndAtMostFourRequestsAtOnce) {
    portal.set_list("vod", "*", StalkerPortal::titles(1, 300));
    // Needing 14 items takes page 1 only.
    EXPECT_EQ(ensure(all_films, 14), 300);
    // With the total known, every needed page within the budget is asked at once.
    portal.hold_lists_until(5, std::chrono::milliseconds(1500));
    // Requests are not cleared, so page 1 is from the earlier call. Needing 140 items means 10
    // pages, but the budget of 6 allows pages 2 to 7. With the total known they are asked in one
    // pass, and at most 4 are in flight at once.
    EXPECT_EQ(ensure(all_films, 14 * 10, 6), 300);
    EXPECT_EQ(pages_asked(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(portal.max_lists_at_once(), 4);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM stalker_pages"), 7);
}

// An expired stored token leads to exactly one handshake. The new token is stored and sent as a
// Bearer header on the last list request.
TEST_F(StalkerLists, RefusedStoredTokenMakesOneNewHandshake) {
    portal.set_list("vod", "*", StalkerPortal::titles(1, 20));
    {
        auto conn = app.state().db->lock();
        kv_set(*conn, "stalker_token:P", "expired");
    }
    EXPECT_EQ(ensure(all_films, 14), 20);
    EXPECT_EQ(portal.requests("handshake").size(), 1u);
    EXPECT_EQ(stored_token(), "tok-1");
    const auto asked = portal.list_requests("vod");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().header("Authorization"), "Bearer tok-1");
}

// The MAC and URL checks fail before any request is sent.
TEST_F(StalkerLists, Failures) {
    app.exec("UPDATE playlists SET mac_address=NULL WHERE id='P'");
    auto error_of = [&](auto f) -> std::string {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    };
    EXPECT_EQ(error_of([&] { ensure(all_films, 14); }), "missing MAC address");
    app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF', server_url=NULL WHERE id='P'");
    EXPECT_EQ(error_of([&] { ensure(all_films, 14); }), "missing portal url");
    EXPECT_TRUE(server.requests().empty());

    // Every page failing, and the new handshake failing too: the fill's error.
    for (const char* path : {"/portal.php", "/server/load.php", "/c/portal.php"}) portal.serve_at(path);
    app.exec("UPDATE playlists SET server_url='" + portal.portal_url() + "' WHERE id='P'");
    {
        auto conn = app.state().db->lock();
        kv_set(*conn, "stalker_token:P", "expired");
    }
    portal.set_handler([](const RecordedRequest& r) -> std::optional<Reply> {
        Reply reply;
        reply.status = r.param("action") == "handshake" ? 403 : 500;
        return reply;
    });
    EXPECT_EQ(error_of([&] { ensure(all_films, 14); }), "Stalker portal HTTP 500");
    EXPECT_EQ(stored_token(), "expired");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM stalker_pages"), 0);
}

TEST_F(StalkerLists, StoredRowsAndMergesIntoExistingTitles) {
    // The entry without id is dropped, so "Deux" gets seq 1. screenshot_uri becomes the poster.
    // The entry's category_id "9" is used over the key's "7", which goes to "Deux". Director and
    // o_name go into extra_json, o_name as original_name.
    portal.set_list("vod", "7", {
        Json::parse(R"({"id":"1","name":"Été","cmd":"/m/1","screenshot_uri":"s.jpg","category_id":"9","rating_imdb":6.5,
                        "description":"d","tmdb_id":"55","o_name":"Summer","director":"X"})"),
        Json::parse(R"({"name":"no id"})"),
        Json::parse(R"({"id":"2","name":"Deux"})"),
    });
    const auto key = stalker_list_key("movie", std::string("7"), std::nullopt, std::nullopt);
    ensure(key, 14);
    EXPECT_EQ(app.rows("SELECT id, stream_id, name, name_folded, category_id, poster, rating, plot, stream_url, tmdb_id, "
                       "extra_json, seq FROM vod_movies ORDER BY seq"),
              (std::vector<std::string>{
                  R"(P::v1|1|Été|Éte|9|s.jpg|6.5|d|/m/1|55|{"director":"X","original_name":"Summer"}|0)",
                  "P::v2|2|Deux|deux|7|∅|∅|∅||∅|{}|1"}));

    // A later page without details keeps the stored ones; tmdb "0" is none.
    now += kStalkerPageFreshSecs + 1;
    portal.set_list("vod", "7", {Json::parse(R"({"id":"1","name":"Été 2","tmdb_id":"0","trailer":"t"})")});
    ensure(key, 14);
    EXPECT_EQ(app.rows("SELECT name, poster, rating, tmdb_id, extra_json, seq FROM vod_movies WHERE id='P::v1'"),
              (std::vector<std::string>{R"(Été 2|s.jpg|6.5|55|{"director":"X","original_name":"Summer","trailer":"t"})"
                                        "|0"}));
    // The new page has one item, so position 1 is removed from the list.
    EXPECT_EQ(app.rows("SELECT position, item_id FROM stalker_list_items ORDER BY position"),
              (std::vector<std::string>{"0|P::v1"}));
}

}  // namespace
}  // namespace orvane
