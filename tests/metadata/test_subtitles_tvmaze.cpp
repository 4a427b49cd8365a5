#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "metadata/metadata_test_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::MetadataApp;
using testing::Pairs;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Subtitles : public ::testing::Test {
protected:
    Subtitles() {
        t.set_metadata([](MetadataSettings& m) { m.opensubtitles_api_key = "os-key"; });
        t.services.answer("/api/v1/subtitles", R"({"total_count":1,"data":[{"id":"9"}]})");
        t.services.answer("/api/v1/login", R"({"token":"login-token","status":200})");
        t.services.answer("/files/one.srt", "1\n00:00:01,000 --> 00:00:02,000\nBonjour\n", 200, "text/plain");
        download_answer(R"({"link":")" + t.services.server().url("/files/one.srt") + R"(","file_name":"a/b:c.srt"})");
    }

    void download_answer(const std::string& body, int status = 200) {
        t.services.answer("/api/v1/download", body, status);
    }

    fs::path subtitles() { return t.app.dir() / "subtitles"; }

    MetadataApp t;
};

TEST_F(Subtitles, SearchSendsTheKeyAndTheParametersInOrder) {
    struct Case {
        Json args;
        Pairs pairs;
    };
    const Case cases[] = {
        {{{"query", "Lupin S01 VOSTFR"}, {"lang", "fr,en"}},
         {{"languages", "fr,en"}, {"order_by", "download_count"}, {"query", "Lupin S01"}}},
        {{{"query", "Lupin"}, {"lang", "fr"}, {"tmdbId", "96677"}, {"season", 1}, {"episode", 0}},
         {{"languages", "fr"}, {"order_by", "download_count"}, {"tmdb_id", "96677"}, {"season_number", "1"},
          {"episode_number", "0"}}},
        {{{"query", "Lupin"}, {"lang", "fr"}, {"episode", 3}},
         {{"languages", "fr"}, {"order_by", "download_count"}, {"query", "Lupin"}, {"episode_number", "3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        t.services.server().clear_requests();
        EXPECT_EQ(t.ok("opensubtitles_search", c.args)["total_count"], 1);
        const auto requests = t.services.requests("/api/v1/subtitles");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(fake::query_pairs(requests[0].query), c.pairs);
        EXPECT_EQ(requests[0].header("Api-Key"), "os-key");
        EXPECT_EQ(requests[0].header("User-Agent"), "OrvanePlayer v0.1");
    }
    // A refusal with a JSON body is an answer.
    t.services.answer("/api/v1/subtitles", R"({"message":"Too many requests"})", 429);
    EXPECT_EQ(t.ok("opensubtitles_search", {{"query", "x"}, {"lang", "fr"}})["message"], "Too many requests");
}

TEST_F(Subtitles, NoKeyNoRequest) {
    for (Json key : {Json(nullptr), Json("")}) {
        t.set_metadata([&](MetadataSettings& m) {
            m.opensubtitles_api_key = key.is_null() ? std::nullopt : std::optional<std::string>("");
        });
        EXPECT_EQ(t.error("opensubtitles_search", {{"query", "x"}, {"lang", "fr"}}), "Clé OpenSubtitles non configurée");
        EXPECT_EQ(t.error("opensubtitles_download", {{"fileId", 1}}), "Clé OpenSubtitles non configurée");
    }
    EXPECT_TRUE(t.services.requests().empty());
}

TEST_F(Subtitles, DownloadLogsInAndWritesTheFile) {
    t.set_metadata([](MetadataSettings& m) {
        m.opensubtitles_username = "me";
        m.opensubtitles_password = "pw";
    });
    const Json path = t.ok("opensubtitles_download", {{"fileId", 4242}});
    EXPECT_EQ(path, (subtitles() / "a_b_c.srt").string());
    EXPECT_EQ(read_file(path.get<std::string>()), "1\n00:00:01,000 --> 00:00:02,000\nBonjour\n");

    const auto login = t.services.requests("/api/v1/login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].header("Api-Key"), "os-key");
    EXPECT_EQ(Json::parse(login[0].body), Json::parse(R"({"username":"me","password":"pw"})"));
    const auto download = t.services.requests("/api/v1/download");
    ASSERT_EQ(download.size(), 1u);
    EXPECT_EQ(download[0].header("Authorization"), "Bearer login-token");
    EXPECT_EQ(download[0].header("Content-Type"), "application/json");
    EXPECT_EQ(download[0].body, R"({"file_id":4242})");
}

TEST_F(Subtitles, LoginIsOptionalAndItsFailureIgnored) {
    // A user name without a password: no login.
    t.set_metadata([](MetadataSettings& m) { m.opensubtitles_username = "me"; });
    t.ok("opensubtitles_download", {{"fileId", 1}});
    EXPECT_TRUE(t.services.requests("/api/v1/login").empty());
    // A refused login: the download goes on without a token.
    t.set_metadata([](MetadataSettings& m) { m.opensubtitles_password = "wrong"; });
    t.services.answer("/api/v1/login", R"({"message":"Invalid credentials"})", 401);
    t.ok("opensubtitles_download", {{"fileId", 1}});
    const auto download = t.services.requests("/api/v1/download");
    ASSERT_EQ(download.size(), 2u);
    EXPECT_EQ(download[1].header("Authorization"), "");
}

TEST_F(Subtitles, BadDownloadsAreErrorsAndWriteNothing) {
    const std::string files = t.services.server().url("/files/");
    t.services.answer("/files/big.srt", std::string((10u << 20) + 1, 'x'), 200, "text/plain");
    t.services.answer("/files/gone.srt", "<html>Not found</html>", 404, "text/html");
    struct Case {
        const char* what;
        std::string answer;
        std::string error;
    };
    const Case cases[] = {
        {"message", R"({"message":"You have downloaded your allowed 20 subtitles"})",
         "OpenSubtitles: You have downloaded your allowed 20 subtitles"},
        {"nothing", R"({"remaining":0})", "OpenSubtitles: download failed"},
        {"file link", R"({"link":"file:///etc/passwd","file_name":"passwd"})",
         "OpenSubtitles: download link refused (not https)"},
        {"ftp link", R"({"link":"ftp://127.0.0.1/x.srt"})", "OpenSubtitles: download link refused (not https)"},
        {"status", R"({"link":")" + files + R"(gone.srt"})", "OpenSubtitles: download failed with HTTP status 404"},
        {"too big", R"({"link":")" + files + R"(big.srt"})",
         "answer from " + files + "big.srt is larger than 10 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        download_answer(c.answer);
        EXPECT_EQ(t.error("opensubtitles_download", {{"fileId", 1}}), c.error);
    }
    download_answer("not json", 500);
    EXPECT_EQ(t.error("opensubtitles_download", {{"fileId", 1}}),
              "error decoding response body from " + t.services.server().url("/api/v1/download") +
                  ": invalid JSON at byte 2");
    EXPECT_FALSE(fs::exists(subtitles()) && !fs::is_empty(subtitles()));
}

TEST_F(Subtitles, ANameThatIsOnlyDotsStaysInTheFolder) {
    download_answer(R"({"link":")" + t.services.server().url("/files/one.srt") + R"(","file_name":".."})");
    EXPECT_EQ(t.ok("opensubtitles_download", {{"fileId", 1}}), (subtitles() / "enregistrement").string());
    // Without a name: "subtitle.srt"; the same name again replaces the file.
    download_answer(R"({"link":")" + t.services.server().url("/files/one.srt") + R"("})");
    EXPECT_EQ(t.ok("opensubtitles_download", {{"fileId", 1}}), (subtitles() / "subtitle.srt").string());
    t.services.answer("/files/one.srt", "2", 200, "text/plain");
    t.ok("opensubtitles_download", {{"fileId", 1}});
    EXPECT_EQ(read_file(subtitles() / "subtitle.srt"), "2");
}

TEST(TvMaze, AsksForTheShowWithItsEpisodes) {
    MetadataApp t;
    t.services.answer("/singlesearch/shows", R"({"id":1,"name":"Lupin","_embedded":{"episodes":[]}})");
    EXPECT_EQ(t.ok("tvmaze_search", {{"query", "Lupin S01 VOSTFR"}})["name"], "Lupin");
    const auto requests = t.services.requests("/singlesearch/shows");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(fake::query_pairs(requests[0].query), (Pairs{{"q", "Lupin S01 VOSTFR"}, {"embed", "episodes"}}));

    t.services.answer("/singlesearch/shows", R"({"name":"Not Found","status":404})", 404);
    EXPECT_EQ(t.ok("tvmaze_search", {{"query", "zzz"}})["status"], 404);
    t.services.answer("/singlesearch/shows", "", 404);
    EXPECT_EQ(t.error("tvmaze_search", {{"query", "zzz"}}),
              "error decoding response body from " + t.services.server().url("/singlesearch/shows") + ": empty body");
}

}  // namespace
}  // namespace orvane
