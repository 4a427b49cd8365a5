#include <gtest/gtest.h>

#include "support/setup_support.h"
#include "metadata/metadata.h"
#include "metadata/metadata_test_support.h"

namespace orvane {
namespace {

using testing::MetadataApp;
using testing::Pairs;

TEST(CleanTitle, ReleaseNamesBecomePlainTitles) {
    struct Case {
        const char* name;
        const char* title;
        std::optional<std::string> year;
    };
    const Case cases[] = {
        {"[FR] Le Film.2019.1080p", "Le Film", "2019"},
        {"FR: Titanic", "Titanic", std::nullopt},
        {"|EN| Dune (2021) 4K HDR", "Dune", "2021"},
        {"1917", "", "1917"},
        {"Alien (1979) MULTI 1080p", "Alien", "1979"},
        {"Lupin S01 VOSTFR", "Lupin S01", std::nullopt},
        {"The.Matrix.1999.x264-GRP", "The Matrix -GRP", "1999"},
        // Only the first year-like number is taken, even one inside the title.
        {"Blade Runner 2049 [2017] HEVC", "Blade Runner [2017]", "2049"},
        {"VOD - Amélie_Poulain [TRUEFRENCH] (2001)", "Amélie Poulain", "2001"},
        {"  Mad Max:  Fury Road (2015) WEB-DL  ", "Mad Max: Fury Road", "2015"},
        {"fr: lower-case tag stays", "fr: lower-case tag stays", std::nullopt},
        {"Dolby Vision Demo DV", "Demo", std::nullopt},
        {"", "", std::nullopt},
        {"Bad \xFF byte 1080p", "Bad \xEF\xBF\xBD byte", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CleanedTitle cleaned = clean_title(c.name);
        EXPECT_EQ(cleaned.title, c.title);
        EXPECT_EQ(cleaned.year, c.year);
    }
}

class Tmdb : public ::testing::Test {
protected:
    Tmdb() {
        t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "k3y"; });
        t.services.answer("/3/search/movie", R"({"results":[{"id":348}]})");
        t.services.answer("/3/search/tv", R"({"results":[]})");
    }
    Pairs sent(const std::string& path) {
        auto requests = t.services.requests(path);
        EXPECT_EQ(requests.size(), 1u) << path;
        return requests.empty() ? Pairs{} : fake::query_pairs(requests.back().query);
    }
    MetadataApp t;
};

TEST_F(Tmdb, SearchSendsTheCleanedTitleAndYearInOrder) {
    struct Case {
        const char* kind;
        const char* query;
        Json year;
        const char* path;
        Pairs pairs;
    };
    const Case cases[] = {
        {"movie", "Alien (1979) MULTI 1080p", nullptr, "/3/search/movie",
         {{"language", "fr-FR"}, {"query", "Alien"}, {"include_adult", "false"}, {"year", "1979"}, {"api_key", "k3y"}}},
        {"tv", "Alien (1979) MULTI 1080p", nullptr, "/3/search/tv",
         {{"language", "fr-FR"}, {"query", "Alien"}, {"include_adult", "false"},
          {"first_air_date_year", "1979"}, {"api_key", "k3y"}}},
        // A year from the page wins, even one that cannot be used.
        {"movie", "Alien (1979)", "abcd", "/3/search/movie",
         {{"language", "fr-FR"}, {"query", "Alien"}, {"include_adult", "false"}, {"api_key", "k3y"}}},
        {"movie", "Le Cinquième Élément & co", " 1997-05-07", "/3/search/movie",
         {{"language", "fr-FR"}, {"query", "Le Cinquième Élément & co"}, {"include_adult", "false"},
          {"year", "1997"}, {"api_key", "k3y"}}},
        {"series", "Dark", nullptr, "/3/search/tv",
         {{"language", "fr-FR"}, {"query", "Dark"}, {"include_adult", "false"}, {"api_key", "k3y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        t.services.server().clear_requests();
        Json args = {{"kind", c.kind}, {"query", c.query}, {"year", c.year}};
        const Json answer = t.ok("tmdb_search", args);
        EXPECT_EQ(answer, Json::parse(std::string(c.path) == "/3/search/movie" ? R"({"results":[{"id":348}]})"
                                                                              : R"({"results":[]})"));
        EXPECT_EQ(sent(c.path), c.pairs);
    }
}

TEST_F(Tmdb, AReadAccessTokenGoesOnlyAsBearer) {
    t.set_metadata([](MetadataSettings& m) {
        m.tmdb_api_key = "eyJhbGciOiJIUzI1NiJ9.e30.sig";
        m.tmdb_language = "";
    });
    t.ok("tmdb_search", {{"kind", "movie"}, {"query", "Heat"}});
    auto requests = t.services.requests("/3/search/movie");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig");
    // An empty language is still sent.
    EXPECT_EQ(fake::query_pairs(requests[0].query),
              (Pairs{{"language", ""}, {"query", "Heat"}, {"include_adult", "false"}}));
}

TEST_F(Tmdb, DetailsAndSeasonsPassTheAnswerOnUnchanged) {
    t.services.answer("/3/movie/603", R"({"id":603,"title":"The Matrix","credits":{"cast":[]}})");
    t.services.answer("/3/tv/1399", R"({"status_code":34,"status_message":"not found"})", 404);
    t.services.answer("/3/tv/1399/season/0", R"({"episodes":[{"episode_number":1,"name":"Inside"}]})");

    EXPECT_EQ(t.ok("tmdb_details", {{"kind", "movie"}, {"id", "603"}})["title"], "The Matrix");
    EXPECT_EQ(sent("/3/movie/603"),
              (Pairs{{"language", "fr-FR"},
                     {"append_to_response", "credits,videos,images,recommendations,external_ids"},
                     {"include_video_language", "fr,en,null"},
                     {"include_image_language", "fr,en,null"},
                     {"api_key", "k3y"}}));
    // Anything but exactly "movie" is a series; TMDB's error object is an answer.
    EXPECT_EQ(t.ok("tmdb_details", {{"kind", "Movie"}, {"id", "1399"}})["status_code"], 34);
    EXPECT_EQ(t.ok("tmdb_season", {{"id", "1399"}, {"season", 0}}),
              Json::parse(R"({"episodes":[{"episode_number":1,"name":"Inside"}]})"));
    EXPECT_EQ(sent("/3/tv/1399/season/0"), (Pairs{{"language", "fr-FR"}, {"api_key", "k3y"}}));
}

TEST_F(Tmdb, AnIdCannotLeaveItsPathSegment) {
    t.call("tmdb_details", {{"kind", "movie"}, {"id", "1/../../search/movie?api_key=x"}});
    EXPECT_TRUE(t.services.requests("/3/search/movie").empty());
    auto all = t.services.requests();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].path.rfind("/3/movie/1", 0), 0u) << all[0].path;
    EXPECT_EQ(all[0].param("api_key"), "k3y");
}

TEST_F(Tmdb, FailuresAreClearAndNeverShowTheKey) {
    // No key: nothing is asked.
    for (Json key : {Json(nullptr), Json(""), Json(" \t\u00a0")}) {
        t.set_metadata([&](MetadataSettings& m) {
            m.tmdb_api_key = key.is_null() ? std::nullopt : std::optional<std::string>(key.get<std::string>());
        });
        EXPECT_EQ(t.error("tmdb_search", {{"kind", "movie"}, {"query", "Heat"}}), "Clé TMDB non configurée");
        EXPECT_EQ(t.error("tmdb_season", {{"id", "1"}, {"season", 1}}), "Clé TMDB non configurée");
    }
    EXPECT_TRUE(t.services.requests().empty());

    t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "s3cret-key"; });
    t.services.answer("/3/search/movie", R"({"status_code":7})", 401);
    EXPECT_EQ(t.error("tmdb_search", {{"kind", "movie"}, {"query", "Heat"}}), "Clé TMDB invalide");
    // Other statuses are answers.
    t.services.answer("/3/search/movie", R"({"status_code":25})", 429);
    EXPECT_EQ(t.ok("tmdb_search", {{"kind", "movie"}, {"query", "Heat"}})["status_code"], 25);

    const std::string where = t.services.tmdb_base() + "/search/movie";
    struct Bad {
        const char* what;
        std::string body;
        std::string error;
    };
    const Bad bad[] = {
        {"html", "<html>busy</html>", "error decoding response body from " + where + ": invalid JSON at byte 1"},
        {"empty", "", "error decoding response body from " + where + ": empty body"},
        {"deep", std::string(100000, '[') + std::string(100000, ']'),
         "error decoding response body from " + where + ": JSON nested deeper than 256 levels"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        t.services.answer("/3/search/movie", b.body);
        const std::string error = t.error("tmdb_search", {{"kind", "movie"}, {"query", "Heat"}});
        EXPECT_EQ(error, b.error);
        EXPECT_EQ(error.find("s3cret"), std::string::npos);
    }

    // A body past the limit is cut off with a clear error.
    t.services.server().route("/3/search/movie", [](const fake::RecordedRequest&) {
        fake::Reply reply;
        auto sent = std::make_shared<std::size_t>(0);
        reply.generate = [sent](std::string& piece) {
            if (*sent > (40u << 20)) return false;
            piece.assign(1 << 20, ' ');
            *sent += piece.size();
            return true;
        };
        return reply;
    });
    EXPECT_EQ(t.error("tmdb_search", {{"kind", "movie"}, {"query", "Heat"}}),
              "tmdb request: answer from " + where + " is larger than 32 MiB");

    // A dead server: the client's text, named by its host only.
    testing::ScopedEnv dead("ORVANE_TMDB_BASE_URL", "http://127.0.0.1:1/3");
    const std::string error = t.error("tmdb_details", {{"kind", "movie"}, {"id", "603"}});
    EXPECT_EQ(error.rfind("tmdb request: error sending request for http://127.0.0.1:1: ", 0), 0u) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace orvane
