#include <gtest/gtest.h>

#include "metadata/metadata.h"
#include "metadata/metadata_test_support.h"

namespace orvane {
namespace {

using testing::MetadataApp;

class EpisodeFill : public ::testing::Test {
protected:
    EpisodeFill() {
        t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "k3y"; });
        t.app.add_playlist("p1", "xtream", "http://panel", "u", "p");
        t.app.exec(
            "INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, seq) "
            "VALUES('p1::s1', 'p1', 's1', 'Série', 'serie', 0)");
    }

    void episode(int season, int number, const std::string& title, const char* plot = nullptr,
                 const char* rating = nullptr, const char* still = nullptr) {
        auto q = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("NULL"); };
        t.app.exec("INSERT INTO vod_episodes(id, series_id, playlist_id, episode_id, season, episode, title, plot, "
                   "rating, still) VALUES('p1::e" + std::to_string(season) + "x" + std::to_string(number) +
                   "', 'p1::s1', 'p1', 'e', " + std::to_string(season) + ", " + std::to_string(number) + ", '" +
                   title + "', " + q(plot) + ", " + q(rating) + ", " + q(still) + ")");
    }

    // title|plot|still|air_date|rating of one episode.
    std::string row(int season, int number) {
        return t.app.rows("SELECT title, plot, still, air_date, rating FROM vod_episodes WHERE season=" +
                          std::to_string(season) + " AND episode=" + std::to_string(number))
            .at(0);
    }

    // Answers a season by the language asked for.
    void season(int n, const std::string& localized, const std::string& english = R"({"episodes":[]})") {
        t.services.server().route("/3/tv/777/season/" + std::to_string(n), [=](const fake::RecordedRequest& r) {
            fake::Reply reply;
            reply.body = r.param("language") == "en-US" ? english : localized;
            return reply;
        });
    }

    std::size_t asked(int n, const std::string& language) {
        std::size_t count = 0;
        for (const auto& r : t.services.requests("/3/tv/777/season/" + std::to_string(n)))
            if (r.param("language") == language) ++count;
        return count;
    }

    MetadataApp t;
};

TEST_F(EpisodeFill, FillsOnlyTheGaps) {
    episode(1, 1, "Episode 1");
    episode(1, 2, "Le retour", "Déjà là", "7.5");
    episode(1, 3, "Folge 3", "");
    episode(1, 4, "");
    episode(1, 5, "Épisode 5", nullptr, nullptr, "http://panel/still5.jpg");
    episode(1, 6, "Only at the provider");
    season(1, R"({"episodes":[
        {"episode_number":1,"name":"Pilot","overview":"Ov1","still_path":"/a.jpg","air_date":"2020-01-01","vote_average":8.1},
        {"episode_number":2,"name":"Deux","overview":"Ov2","still_path":null,"air_date":"","vote_average":8.1},
        {"episode_number":3,"name":"Drei","overview":"Ov3","vote_average":0},
        {"episode_number":4,"name":"  Quatre  ","overview":"   "},
        {"episode_number":5,"name":"Cinq","still_path":"/b.jpg"},
        {"episode_number":"7","name":"Sept"},
        {"episode_number":9,"name":"Not at the provider"}]})");

    tmdb_fill_episodes(t.state(), "p1::s1", "777", {1});

    const std::string image = t.services.image_base();
    EXPECT_EQ(row(1, 1), "Pilot|Ov1|" + image + "/w300/a.jpg|2020-01-01|8.1");
    EXPECT_EQ(row(1, 2), "Le retour|Déjà là|∅|∅|7.5");
    // The statement knows only the empty title and the two "Episode" forms.
    EXPECT_EQ(row(1, 3), "Folge 3|Ov3|∅|∅|∅");
    EXPECT_EQ(row(1, 4), "  Quatre  |∅|∅|∅|∅");
    EXPECT_EQ(row(1, 5), "Cinq|∅|http://panel/still5.jpg|∅|∅");
    EXPECT_EQ(row(1, 6), "Only at the provider|∅|∅|∅|∅");
    EXPECT_EQ(t.app.count("SELECT COUNT(*) FROM vod_episodes"), 6);
    // One descriptive French name: no English pass.
    EXPECT_EQ(asked(1, "en-US"), 0u);
}

TEST_F(EpisodeFill, PlaceholderNamesAreAskedForInEnglish) {
    episode(2, 1, "Episode 1");
    episode(2, 2, "Episode 2");
    episode(2, 3, "Episode 3");
    season(2, R"({"episodes":[{"episode_number":1,"name":"Épisode 1"},{"episode_number":2,"name":"ÉPISODE 2"},
                              {"episode_number":3,"name":"Épisode 3"}]})",
           R"({"episodes":[{"episode_number":1,"name":"Winter"},{"episode_number":2,"name":"Episode 2"},
                           {"episode_number":1,"name":"Winter Is Coming"}]})");

    tmdb_fill_episodes(t.state(), "p1::s1", "777", {2});

    EXPECT_EQ(asked(2, "en-US"), 1u);
    // A later English entry of the same number wins; an English placeholder is not taken.
    EXPECT_EQ(row(2, 1), "Winter Is Coming|∅|∅|∅|∅");
    EXPECT_EQ(row(2, 2), "ÉPISODE 2|∅|∅|∅|∅");
    EXPECT_EQ(row(2, 3), "Épisode 3|∅|∅|∅|∅");
}

TEST_F(EpisodeFill, SeasonsAreCappedAndNegativeOnesSkipped) {
    t.set_metadata([](MetadataSettings& m) { m.tmdb_language = "en-GB"; });
    for (int n = 0; n < 46; ++n) season(n, R"({"episodes":[{"episode_number":1,"name":"Episode 1"}]})");
    // A season that fails does not stop the others.
    t.services.answer("/3/tv/777/season/1", "<html>oops</html>", 500);
    episode(2, 1, "");

    std::vector<std::int64_t> seasons{-1, 0, 1, 2};
    for (int n = 3; n < 46; ++n) seasons.push_back(n);
    tmdb_fill_episodes(t.state(), "p1::s1", "777", seasons);

    for (int n = 0; n < 40; ++n) EXPECT_EQ(asked(n, "en-GB"), 1u) << n;
    for (int n = 40; n < 46; ++n) EXPECT_EQ(asked(n, "en-GB"), 0u) << n;
    EXPECT_EQ(t.services.requests().size(), 40u);  // never an English pass for "en..."
    EXPECT_EQ(row(2, 1), "Episode 1|∅|∅|∅|∅");
}

TEST_F(EpisodeFill, WithoutAKeyNothingIsAskedOrChanged) {
    t.set_metadata([](MetadataSettings& m) { m.tmdb_api_key = "  "; });
    episode(1, 1, "Episode 1");
    season(1, R"({"episodes":[{"episode_number":1,"name":"Pilot"}]})");
    tmdb_fill_episodes(t.state(), "p1::s1", "777", {1});
    EXPECT_TRUE(t.services.requests().empty());
    EXPECT_EQ(row(1, 1), "Episode 1|∅|∅|∅|∅");
}

}  // namespace
}  // namespace orvane
