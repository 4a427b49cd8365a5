// The global search over the full-text index and the portals' own search,
// against a real database file and the fake portal.
#include <gtest/gtest.h>

#include "catalogue/global_search.h"
#include "catalogue_fixture.h"
#include "core/db.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"

namespace orvane::testing {
namespace {

// Two playlists with channels, films and a series. Each item also gets a search_index row written
// directly, where extra holds the group or the year.
class GlobalSearch : public CatalogueTest {
protected:
    GlobalSearch() {
        app.add_playlist("P", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.add_playlist("Q", "m3u", std::nullopt, std::nullopt, std::nullopt);
        add_channels("P", {{"c1", "France Info", "Actualités", 1}, {"c2", "Nuit Rose", "Adultes", 2, 1}});
        app.exec("INSERT INTO vod_movies(id,playlist_id,stream_id,name,name_folded,poster,year,seq) VALUES"
                 "('P::m1','P','m1','Le Fabuleux Destin','le fabuleux destin','p.jpg','2001',1),"
                 "('Q::m2','Q','m2','France \"Noire\"','france \"noire\"',NULL,'1990',1)");
        app.exec("INSERT INTO vod_series(id,playlist_id,series_id,name,name_folded,cover,year,seq) VALUES"
                 "('Q::s1','Q','s1','Fraîcheur','fraicheur','c.jpg','2001',1)");
        index("P::c1", "live", "P", "France Info", "Actualités");
        index("P::c2", "live", "P", "Nuit Rose", "Adultes");
        index("P::m1", "movie", "P", "Le Fabuleux Destin", "2001");
        index("Q::m2", "movie", "Q", "France \"Noire\"", "1990");
        index("Q::s1", "series", "Q", "Fraîcheur", "2001");
    }
    // Binds every value as a parameter, so names with quotes, such as France "Noire", need no
    // escaping.
    void index(const std::string& id, const std::string& kind, const std::string& playlist, const std::string& name,
               const std::string& extra) {
        auto db = app.state().db->lock();
        Statement s = db->prepare("INSERT INTO search_index(item_id, kind, playlist_id, name, extra) VALUES(?1,?2,?3,?4,?5)");
        s.bind(1, id).bind(2, kind).bind(3, playlist).bind(4, name).bind(5, extra);
        s.run();
    }
    std::vector<std::string> search(const std::string& query, Json extra = Json::object()) {
        extra["query"] = query;
        return ids(call("global_search", extra));
    }
};

TEST_F(GlobalSearch, PrefixWordsInAnyOrderAndCase) {
    struct Case {
        const char* query;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"fra", {"c1", "m2", "s1"}},          // accents removed by the tokenizer
        {"FRA inf", {"c1"}},                 // every word must match
        {"info FRANCE", {"c1"}},             // in any order
        {"2001", {"m1", "s1"}},              // the extra column: year
        {"actualites", {"c1"}},              // and group
        {"\"\"", {}},                        // an empty phrase alone finds nothing
        {"\"\" destin", {"m1"}},             // beside others it restricts nothing
        {"\"noire\"", {"m2"}},               // quotes typed by the user are dropped
        {"   ", {}},
    };
    for (const auto& c : cases) {
        auto got = search(c.query);
        // Sorted so that the check ignores ranking.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want) << c.query;
    }
    // Quotes are removed inside a word, and each word becomes a quoted prefix term: a"b  c gives
    // "ab"* and "c"*, and the run of spaces makes no empty term.
    EXPECT_EQ(fts_query_text("a\"b  c"), "\"ab\"* \"c\"*");
}

TEST_F(GlobalSearch, HitFieldsPlaylistLimitAndAdultFilter) {
    // Null playlistId and limit act as absent. A film hit carries its poster as image and its year
    // as extra.
    Json hits = call("global_search", {{"query", "destin"}, {"playlistId", nullptr}, {"limit", nullptr}});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], Json::parse(R"({"itemId":"P::m1","kind":"movie","playlistId":"P","name":"Le Fabuleux Destin",
        "image":"p.jpg","extra":"2001"})"));
    // Restricted to Q, "fra" finds only the film m2 and the series s1.
    EXPECT_EQ(search("fra", {{"playlistId", "Q"}}).size(), 2u);
    EXPECT_EQ(search("fra", {{"limit", 1}}).size(), 1u);
    EXPECT_EQ(search("nuit"), std::vector<std::string>{"c2"});
    lock_adult_content();
    // The adult channel c2 stops being found once adult content is locked.
    EXPECT_EQ(search("nuit"), std::vector<std::string>{});
}

// A portal playlist S at the fake portal. Its film search returns three titles starting at number
// 100, and its series search returns two titles starting at 500.
class PortalSearch : public CatalogueTest {
protected:
    PortalSearch() : portal(server) {
        app.add_playlist("S", "stalker", portal.portal_url() + "/c/", std::nullopt, std::nullopt);
        app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF' WHERE id='S'");
        portal.set_list("vod", "*", fake::StalkerPortal::titles(100, 3));
        portal.set_list("series", "*", fake::StalkerPortal::titles(500, 2));
    }
    fake::FakeServer server;
    fake::StalkerPortal portal;
};

TEST_F(PortalSearch, PortalHitsFollowIndexHitsOnce) {
    // The query is trimmed before it is sent to the portal. Portal films come before portal
    // series, so indices 0 to 2 are films and 3 to 4 are series.
    Json first = call("global_search", {{"query", " Title "}});
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0].at("kind"), "movie");
    EXPECT_EQ(first[3].at("kind"), "series");
    EXPECT_EQ(first[0].at("itemId"), "S::v100");
    EXPECT_EQ(portal.list_requests("vod").back().param("search"), "Title");
    // A title also in the index is listed once, at its index place.
    {
        // Puts S::v101 into the index, so it is found there as well as through the portal.
        auto db = app.state().db->lock();
        db->exec("INSERT INTO search_index(item_id, kind, playlist_id, name, extra) "
                 "VALUES('S::v101','movie','S','Title 101',NULL)");
    }
    Json second = call("global_search", {{"query", "Title"}});
    // Still five hits: S::v101 comes first as an index hit, and its portal copy is not repeated.
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[0].at("itemId"), "S::v101");
    // A portal that fails costs only its fresh hits.
    portal.set_handshake_without_token(true);
    app.exec("DELETE FROM kv");
    EXPECT_EQ(call("global_search", {{"query", "Other"}}), Json::array());
}

}  // namespace
}  // namespace orvane::testing
