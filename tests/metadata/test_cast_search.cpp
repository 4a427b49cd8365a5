#include <gtest/gtest.h>

#include "metadata/metadata_test_support.h"

namespace orvane {
namespace {

using testing::MetadataApp;

// A small catalogue: a few titles carry a cast, the others are found only
// through TMDB credits and the search index.
class CastSearchTest : public ::testing::Test {
protected:
    CastSearchTest() {
        t.app.add_playlist("p1", "xtream", "http://panel", "u", "p");
        t.app.add_playlist("p2", "xtream", "http://panel2", "u", "p");
        series("p1", "wick", "John Wick Chronicles", "2020", "Keanu Reeves, Ian McShane");
        series("p1", "adult", "Keanu Secret", "2019", "Keanu Reeves", true);
        series("p1", "dark", "Dark", "2017", "Louis Hofmann");
        film("p1", "speed", "Speed", "1994", R"({"cast":"Keanu Reeves, Sandra Bullock"})");
        film("p1", "matrix", "Matrix (1999) MULTI 1080p", nullptr);
        film("p1", "alien86", "Alien", "1986");
        film("p1", "alien80", "Alien", "1980");
        film("p1", "alienx", "ALIEN", nullptr);
        film("p1", "resurrection", "Alien Resurrection", "1979");
        film("p1", "covenant", "Alien: Covenant Extended Cut (2017)", nullptr);
        film("p1", "darkfilm", "Dark", "2017");
        film("p1", "fifth", "The Fifth Element", "1997");
        film("p1", "reloaded", "Matrix Reloaded", "2003", nullptr, true);
        film("p2", "speed", "Speed", "1994", R"({"cast":"Keanu Reeves"})");

        t.services.answer("/3/search/person", R"({"results":[{"id":6384,"name":"Keanu Reeves"}]})");
        t.services.answer("/3/person/6384/combined_credits", R"({"cast":[
            {"media_type":"movie","title":"The Matrix","release_date":"1999-03-30","popularity":50},
            {"media_type":"tv","name":"Nothing Here","first_air_date":"2001-01-01","popularity":2},
            {"media_type":"movie","title":"The Matrix","release_date":"1999-03-30","popularity":1},
            {"media_type":"movie","title":"Speed","release_date":"1994-06-10","popularity":40},
            {"media_type":"movie","title":"Alien","release_date":"1979-05-25","popularity":30},
            {"media_type":"movie","title":"Alien Covenant","release_date":"2017-05-10","popularity":20},
            {"media_type":"tv","name":"Dark","first_air_date":"2017-12-01","popularity":10},
            {"media_type":"tv","name":"John Wick Chronicles","first_air_date":"2020","popularity":5},
            {"media_type":"movie","title":"Le Cinquième Élément","original_title":"The Fifth Element",
             "release_date":"1997-05-07","popularity":4},
            {"media_type":"movie","title":"The Matrix Reloaded","release_date":"2003-05-15","popularity":3},
            {"media_type":"movie","release_date":"2003-05-15","popularity":99},
            "junk", 42]})");
    }

    void series(const char* playlist, const char* id, const char* name, const char* year, const char* cast,
                bool adult = false) {
        const std::string item = std::string(playlist) + "::" + id;
        t.app.exec(std::string("INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, year, cast, "
                               "is_adult, cover, seq) VALUES('") + item + "','" + playlist + "','" + id + "','" +
                   name + "','x','" + year + "','" + cast + "'," + (adult ? "1" : "0") + ",'cover-" + id + "',0)");
        index(item, "series", playlist, name, year);
    }

    void film(const char* playlist, const char* id, const char* name, const char* year,
              const char* extra = nullptr, bool adult = false) {
        const std::string item = std::string(playlist) + "::" + id;
        auto q = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("NULL"); };
        t.app.exec(std::string("INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, year, "
                               "extra_json, is_adult, poster, seq) VALUES('") + item + "','" + playlist + "','" +
                   id + "','" + name + "','x'," + q(year) + "," + q(extra) + "," + (adult ? "1" : "0") +
                   ",'poster-" + id + "',0)");
        index(item, "movie", playlist, name, year ? year : "");
    }

    void index(const std::string& item, const char* kind, const char* playlist, const char* name,
               const char* year) {
        t.app.exec(std::string("INSERT INTO search_index(item_id, kind, playlist_id, name, extra) VALUES('") +
                   item + "','" + kind + "','" + playlist + "','" + name + "','Drame " + year + "')");
    }

    void hide_adult(bool hide) {
        update_settings(*t.state().settings, [&](Settings& s) {
            s.parental.enabled = hide;
            s.parental.hide_adult = hide;
        });
    }

    // "kind:itemId" of each hit, in order.
    std::vector<std::string> ids(const Json& hits) {
        std::vector<std::string> out;
        for (const auto& hit : hits) out.push_back(hit["kind"].get<std::string>() + ":" + hit["itemId"].get<std::string>());
        return out;
    }

    Json search(Json args) { return t.ok("search_by_cast", args); }

    MetadataApp t;
};

TEST_F(CastSearchTest, TooShortANameSearchesNothing) {
    t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "k3y"; });
    EXPECT_EQ(search({{"actor", " k "}}), Json::array());
    EXPECT_TRUE(t.services.requests().empty());
    // Two letters are enough.
    EXPECT_EQ(ids(search({{"actor", "Ia"}, {"playlistId", "p1"}})).front(), "series:p1::wick");
}

TEST_F(CastSearchTest, WithoutAKeyOnlyTheCastColumnsAnswer) {
    const Json hits = search({{"actor", "  Kea%nu_ Reeves "}});
    EXPECT_EQ(ids(hits), (std::vector<std::string>{"series:p1::wick", "series:p1::adult", "movie:p1::speed",
                                                   "movie:p2::speed"}));
    EXPECT_EQ(hits[0], Json::parse(R"({"itemId":"p1::wick","kind":"series","playlistId":"p1",
                                      "name":"John Wick Chronicles","image":"cover-wick","extra":"2020"})"));
    EXPECT_TRUE(t.services.requests().empty());

    hide_adult(true);
    EXPECT_EQ(ids(search({{"actor", "Keanu Reeves"}, {"playlistId", "p1"}})),
              (std::vector<std::string>{"series:p1::wick", "movie:p1::speed"}));
    // Each query is cut at the limit, not their sum.
    EXPECT_EQ(ids(search({{"actor", "Keanu Reeves"}, {"limit", 1}})),
              (std::vector<std::string>{"series:p1::wick", "movie:p1::speed"}));
    // Wildcards alone match nobody.
    EXPECT_EQ(search({{"actor", "%%_"}}), Json::array());
}

TEST_F(CastSearchTest, CreditsAreMatchedToTitlesTolerantly) {
    t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "k3y"; });
    const Json hits = search({{"actor", " Keanu Reeves "}, {"playlistId", "p1"}});
    EXPECT_EQ(ids(hits), (std::vector<std::string>{
                             "series:p1::wick", "series:p1::adult", "movie:p1::speed",  // cast columns
                             "movie:p1::matrix",                        // article and tags dropped
                             "movie:p1::alien80", "movie:p1::alienx",   // a year off by one, no year
                             "movie:p1::covenant",                      // a run, same year in the name
                             "series:p1::dark",                         // only among series
                             "movie:p1::fifth",                         // by the original title
                             "movie:p1::reloaded"}));
    EXPECT_EQ(hits[3]["image"], "poster-matrix");
    EXPECT_EQ(hits[3]["extra"], nullptr);
    const auto person = t.services.requests("/3/search/person");
    ASSERT_EQ(person.size(), 1u);
    EXPECT_EQ(fake::query_pairs(person[0].query),
              (testing::Pairs{{"language", "fr-FR"}, {"query", "Keanu Reeves"}, {"include_adult", "false"},
                              {"api_key", "k3y"}}));

    hide_adult(true);
    EXPECT_EQ(ids(search({{"actor", "Keanu Reeves"}, {"playlistId", "p1"}})),
              (std::vector<std::string>{"series:p1::wick", "movie:p1::speed", "movie:p1::matrix", "movie:p1::alien80",
                                        "movie:p1::alienx", "movie:p1::covenant", "series:p1::dark", "movie:p1::fifth"}));
    // The limit is tested before each credit only.
    EXPECT_EQ(ids(search({{"actor", "Keanu Reeves"}, {"playlistId", "p1"}, {"limit", 3}})),
              (std::vector<std::string>{"series:p1::wick", "movie:p1::speed", "movie:p1::matrix"}));
}

TEST_F(CastSearchTest, AKnownPersonSkipsThePersonSearch) {
    t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "k3y"; });
    t.services.answer("/3/person/31/combined_credits",
                      R"({"cast":[{"media_type":"movie","title":"Speed","release_date":"1994"}]})");
    EXPECT_EQ(ids(search({{"actor", ""}, {"personId", 31}})),
              (std::vector<std::string>{"movie:p1::speed", "movie:p2::speed"}));
    EXPECT_TRUE(t.services.requests("/3/search/person").empty());
}

TEST_F(CastSearchTest, TmdbFailuresLeaveTheCastColumnHits) {
    t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "k3y"; });
    const std::vector<std::string> cast_hits{"series:p1::wick", "series:p1::adult", "movie:p1::speed"};
    t.services.answer("/3/search/person", "<html>down</html>", 502);
    EXPECT_EQ(ids(search({{"actor", "Keanu Reeves"}, {"playlistId", "p1"}})), cast_hits);
    t.services.answer("/3/search/person", R"({"results":[{"id":"6384"}]})");
    EXPECT_EQ(ids(search({{"actor", "Keanu Reeves"}, {"playlistId", "p1"}})), cast_hits);
    t.services.answer("/3/search/person", R"({"results":[{"id":6384}]})");
    t.services.answer("/3/person/6384/combined_credits", R"({"status_code":34})", 404);
    EXPECT_EQ(ids(search({{"actor", "Keanu Reeves"}, {"playlistId", "p1"}})), cast_hits);
    t.services.answer("/3/search/person", R"({"status_code":7})", 401);
    EXPECT_EQ(ids(search({{"actor", "Keanu Reeves"}, {"playlistId", "p1"}})), cast_hits);
}

}  // namespace
}  // namespace orvane
