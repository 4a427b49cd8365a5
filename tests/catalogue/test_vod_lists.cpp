// Film and series lists of a stored catalogue and of a portal listed on
// demand, against a real database file and the fake portal.
#include <gtest/gtest.h>

#include <set>

#include "catalogue_fixture.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"

namespace orvane::testing {
namespace {

// Five films in playlist P, one of them adult (P::5), some with a NULL year, rating or added
// value, plus three series. movies() fills playlistId "P" unless the query names another.
class VodLists : public CatalogueTest {
protected:
    VodLists() {
        app.add_playlist("P", "m3u", std::nullopt, std::nullopt, std::nullopt);
        // id, name, category, year, rating, added, seq, adult
        app.exec("INSERT INTO vod_movies(id,playlist_id,stream_id,name,name_folded,category_id,year,rating,added,seq,is_adult) VALUES"
                 "('P::1','P','1','Béta','beta','a','2001',7.5,100,1,0),"
                 "('P::2','P','2','alpha','alpha','a','1999',NULL,300,2,0),"
                 "('P::3','P','3','Gamma','gamma','b',NULL,9.0,200,3,0),"
                 "('P::4','P','4','Delta','delta','b','2001',6.0,NULL,4,0),"
                 "('P::5','P','5','Nuit','nuit','x','2020',8.0,400,5,1)");
        app.exec("INSERT INTO vod_series(id,playlist_id,series_id,name,name_folded,category_id,last_modified,seq) VALUES"
                 "('P::s1','P','s1','Les Voisins','les voisins','a',50,1),('P::s2','P','s2','Zorro','zorro','b',NULL,2),"
                 "('P::s3','P','s3','Aventures','aventures','a',70,3)");
    }
    Json movies(Json q) {
        q["playlistId"] = q.value("playlistId", "P");
        return call("get_movies", Json{{"q", q}});
    }
};

TEST_F(VodLists, FilmFiltersAndSortsAsATable) {
    // P::3 and P::1 are made favourites before the cases run.
    call("toggle_favorite", {{"kind", "movie"}, {"itemId", "P::3"}});
    call("toggle_favorite", {{"kind", "movie"}, {"itemId", "P::1"}});
    struct Case {
        const char* what;
        Json q;
        std::vector<std::string> want;
        std::int64_t total;
    };
    const std::vector<Case> cases = {
        {"newest first by default", Json::object(), {"5", "2", "3", "1", "4"}, 5},
        {"added_desc", {{"sort", "added_desc"}}, {"5", "2", "3", "1", "4"}, 5},
        {"unknown sort is the default", {{"sort", "NAME_ASC"}}, {"5", "2", "3", "1", "4"}, 5},
        {"name_asc", {{"sort", "name_asc"}}, {"2", "1", "4", "3", "5"}, 5},
        {"name_desc", {{"sort", "name_desc"}}, {"5", "3", "4", "1", "2"}, 5},
        {"year_desc, no year last", {{"sort", "year_desc"}}, {"5", "1", "4", "2", "3"}, 5},
        {"added_asc is the stored order", {{"sort", "added_asc"}}, {"1", "2", "3", "4", "5"}, 5},
        {"rating_desc, no rating last", {{"sort", "rating_desc"}}, {"3", "5", "1", "4", "2"}, 5},
        {"category", {{"categoryId", "b"}, {"sort", "added_asc"}}, {"3", "4"}, 2},
        {"empty category matches nothing", {{"categoryId", ""}}, {}, 0},
        {"search folded and trimmed", {{"search", " BéTA "}}, {"1"}, 1},
        {"search of blanks", {{"search", "   "}}, {"5", "2", "3", "1", "4"}, 5},
        {"favourites", {{"favorites", true}, {"sort", "added_asc"}}, {"1", "3"}, 2},
        {"page", {{"offset", 1}, {"limit", 2}, {"sort", "added_asc"}}, {"2", "3"}, 5},
        {"limit 0 gives one", {{"limit", 0}, {"sort", "added_asc"}}, {"1"}, 5},
        {"negative offset", {{"offset", -20}, {"limit", 1}, {"sort", "added_asc"}}, {"1"}, 5},
    };
    for (const auto& c : cases) {
        Json page = movies(c.q);
        EXPECT_EQ(ids(page), c.want) << c.what;
        EXPECT_EQ(page.at("total"), c.total) << c.what;
        // The answer's offset echoes the request as given, even -20.
        EXPECT_EQ(page.at("offset"), c.q.value("offset", 0)) << c.what;
    }
    Json first = movies({{"sort", "added_asc"}, {"limit", 1}}).at("items")[0];
    EXPECT_EQ(first.at("favorite"), true);
    EXPECT_EQ(first.at("progress"), nullptr);
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "playlistId", "streamId", "name", "categoryId", "poster", "rating",
                                              "year", "added", "containerExt", "plot", "genre", "durationSecs",
                                              "tmdbId", "isAdult", "favorite", "progress", "finished"}));
    // A fractional offset and a limit of 2^64-1 are both refused with a text containing "invalid".
    EXPECT_NE(error("get_movies", {{"q", {{"playlistId", "P"}, {"offset", 1.5}}}}).find("invalid"), std::string::npos);
    EXPECT_NE(error("get_movies", {{"q", {{"playlistId", "P"}, {"limit", 18446744073709551615ull}}}}).find("invalid"),
              std::string::npos);
}

TEST_F(VodLists, ProgressAndAdultFilter) {
    // 30/120 gives progress 0.25, not finished. Offset 1 in added_asc order is P::2.
    call("set_progress", {{"kind", "movie"}, {"itemId", "P::2"}, {"position", 30}, {"duration", 120}});
    Json p = movies({{"sort", "added_asc"}, {"offset", 1}, {"limit", 1}});
    EXPECT_DOUBLE_EQ(p.at("items")[0].at("progress").get<double>(), 0.25);
    EXPECT_EQ(p.at("items")[0].at("finished"), false);
    // Locking adult content hides P::5 from the list and from get_movie.
    lock_adult_content();
    EXPECT_EQ(ids(movies(Json::object())), (std::vector<std::string>{"2", "3", "1", "4"}));
    EXPECT_TRUE(call("get_movie", {{"id", "P::5"}, {"fetchInfo", false}}).is_null());
    EXPECT_EQ(call("get_movie", {{"id", "P::1"}, {"fetchInfo", false}}).at("name"), "Béta");
}

TEST_F(VodLists, SeriesListSorts) {
    auto series = [&](Json q) {
        q["playlistId"] = "P";
        return ids(call("get_series_list", Json{{"q", q}}));
    };
    // The series default is name order, unlike films: aventures, les voisins, zorro.
    EXPECT_EQ(series(Json::object()), (std::vector<std::string>{"s3", "s1", "s2"}));
    EXPECT_EQ(series({{"sort", "name_asc"}}), (std::vector<std::string>{"s3", "s1", "s2"}));
    EXPECT_EQ(series({{"sort", "added_asc"}}), (std::vector<std::string>{"s1", "s2", "s3"}));
    EXPECT_EQ(series({{"categoryId", "a"}, {"sort", "added_asc"}}), (std::vector<std::string>{"s1", "s3"}));
    // An unknown playlist gives an empty list, not an error.
    EXPECT_EQ(ids(call("get_series_list", {{"q", {{"playlistId", "none"}}}})), std::vector<std::string>{});
}

class StalkerLists : public CatalogueTest {
protected:
    StalkerLists() : portal(server) {
        app.add_playlist("S", "stalker", portal.portal_url() + "/c/", std::nullopt, std::nullopt);
        app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF' WHERE id='S'");
        portal.set_list("vod", "*", fake::StalkerPortal::titles(100, 40));
    }
    Json movies(Json q) {
        q["playlistId"] = "S";
        return call("get_movies", Json{{"q", q}});
    }
    fake::FakeServer server;
    fake::StalkerPortal portal;
};

TEST_F(StalkerLists, EverySortPagesToTheEndWithoutRepeats) {
    for (const char* sort : {"added_desc", "name_asc", "name_desc", "added_asc", "year_desc", "rating_desc"}) {
        std::vector<std::string> seen;
        // Pages of 12 at offsets 0, 12, 24 and 36, the last holding 4. The set of size 40 proves
        // no id repeats across pages.
        for (int offset = 0; offset < 40; offset += 12) {
            Json page = movies({{"sort", sort}, {"offset", offset}, {"limit", 12}});
            EXPECT_EQ(page.at("total"), 40) << sort;
            for (const auto& id : ids(page)) seen.push_back(id);
        }
        EXPECT_EQ(seen.size(), 40u) << sort;
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 40u) << sort;
    }
    // A favourites list makes no portal call.
    const auto before = portal.list_requests("vod").size();
    // The favourites list is answered from storage alone.
    EXPECT_EQ(movies({{"favorites", true}}).at("total"), 0);
    EXPECT_EQ(portal.list_requests("vod").size(), before);
}

TEST_F(StalkerLists, UnreachablePortalAnswersWhatIsStored) {
    // With tokens revoked and the handshake giving no token, the list answers an empty page
    // instead of failing.
    portal.revoke_tokens();
    portal.set_handshake_without_token(true);
    Json page = movies(Json::object());
    EXPECT_EQ(page.at("total"), 0);
    EXPECT_EQ(page.at("items"), Json::array());
}

}  // namespace
}  // namespace orvane::testing
