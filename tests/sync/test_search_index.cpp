// The search index rebuild against a real database file.
#include <gtest/gtest.h>

#include "core/db.h"
#include "core/events.h"
#include "core/pacing.h"
#include "fakes/test_app.h"
#include "core/progress.h"
#include "sync/search_index.h"

namespace orvane {
namespace {

using fake::TestApp;

class SearchIndex : public ::testing::Test {
protected:
    SearchIndex() {
        app.add_playlist("A", "m3u", std::nullopt, std::nullopt, std::nullopt);
        app.add_playlist("B", "m3u", std::nullopt, std::nullopt, std::nullopt);
    }

    // `count` live channels, alternating between the playlists listed
    // (row i goes to owners[i % size]), so their rowids interleave.
    void add_channels(int count, const std::vector<std::string>& owners, const std::string& tag = "c") {
        app.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(count - 1) +
                 "), o(k, p) AS (SELECT * FROM (VALUES " + values(owners) + ")) "
                 "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, group_name, seq) "
                 "SELECT o.p||'::" + tag + "'||n.i, o.p, n.i, 'Chaîne '||n.i, 'chaine '||n.i, "
                 "CASE WHEN n.i % 2 = 0 THEN 'Sport' END, n.i FROM n JOIN o ON o.k = n.i % " +
                 std::to_string(owners.size()));
    }

    static std::string values(const std::vector<std::string>& owners) {
        std::string v;
        for (std::size_t i = 0; i < owners.size(); ++i)
            v += (i ? "," : "") + ("(" + std::to_string(i) + ",'" + owners[i] + "')");
        return v;
    }

    SearchIndexResult rebuild(const std::string& id, bool playing = false, int* sleeps = nullptr,
                              std::function<void(int)> on_sleep = nullptr) {
        if (playing) app.state().playback->beat("live");
        ImportPacer pacer = import_pacer_new(progress_step(id, "index", "Indexation…", 5, 6), app.state().events,
                                             app.state().playback);
        auto counter = std::make_shared<int>(0);
        pacer.sleeper = [counter, on_sleep](std::chrono::nanoseconds) {
            ++*counter;
            if (on_sleep) on_sleep(*counter);
        };
        SearchIndexResult r = rebuild_search_index(pacer, id, *app.state().db);
        if (sleeps) *sleeps = *counter;
        return r;
    }

    std::int64_t index_rows(const std::string& id) {
        return app.count("SELECT COUNT(*) FROM search_index WHERE playlist_id='" + id + "'");
    }

    TestApp app;
};

TEST_F(SearchIndex, CopiesEachKindWithItsExtraText) {
    app.exec(R"(
        INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, group_name, seq) VALUES
          ('A::1','A','1','Télé Sport','tele sport','Sports',1), ('A::2','A','2','Sans groupe','sans groupe',NULL,2);
        INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, genre, year, seq) VALUES
          ('A::m1','A','m1','Été','ete','Drame','2019',1), ('A::m2','A','m2','Nu','nu',NULL,NULL,2);
        INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, genre, year, seq) VALUES
          ('A::s1','A','s1','Série','serie','Comédie',NULL,1);)");
    const SearchIndexResult r = rebuild("A");
    EXPECT_EQ(r.rows, 5u);
    EXPECT_EQ(r.rested.count(), 0);
    EXPECT_EQ(app.rows("SELECT item_id, kind, playlist_id, name, extra FROM search_index ORDER BY item_id"),
              (std::vector<std::string>{"A::1|live|A|Télé Sport|Sports", "A::2|live|A|Sans groupe|",
                                        "A::m1|movie|A|Été|Drame 2019", "A::m2|movie|A|Nu| ",
                                        "A::s1|series|A|Série|Comédie "}));
    // The accent-free query finds the accented name.
    EXPECT_EQ(app.text("SELECT item_id FROM search_index WHERE search_index MATCH 'name:ete'"), "A::m1");
}

TEST_F(SearchIndex, EmptyPlaylistWritesNothing) {
    const SearchIndexResult r = rebuild("A");
    EXPECT_EQ(r.rows, 0u);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM search_index"), 0);
}

TEST_F(SearchIndex, InterleavedPlaylistsKeepTheirOwnRows) {
    add_channels(5000, {"A", "B"});
    rebuild("B");
    const std::int64_t b_before = index_rows("B");
    ASSERT_EQ(b_before, 2500);
    // A rename and a removal in A show after its rebuild; B's rows stay as they were.
    app.exec("UPDATE live_channels SET name='Renommée' WHERE id='A::c0'; DELETE FROM live_channels WHERE id='A::c2';");
    app.exec("UPDATE live_channels SET name='Changée' WHERE id='B::c1'");
    const SearchIndexResult r = rebuild("A");
    EXPECT_EQ(r.rows, 2499u);
    EXPECT_EQ(index_rows("A"), 2499);
    EXPECT_EQ(index_rows("B"), b_before);
    EXPECT_EQ(app.text("SELECT name FROM search_index WHERE item_id='A::c0'"), "Renommée");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM search_index WHERE item_id='A::c2'"), 0);
    EXPECT_EQ(app.text("SELECT name FROM search_index WHERE item_id='B::c1'"), "Chaîne 1");

    // Rebuilding again leaves exactly one row per item, also where an
    // earlier failure left a second row or a row of a vanished item.
    app.exec("INSERT INTO search_index(item_id, kind, playlist_id, name, extra) VALUES "
             "('A::c4','live','A','Chaîne 4','Sport'), ('A::gone','live','A','Partie','')");
    EXPECT_EQ(rebuild("A").rows, 2499u);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM (SELECT item_id FROM search_index GROUP BY item_id HAVING COUNT(*)>1)"),
              0);
    EXPECT_EQ(index_rows("A"), 2499);
}

TEST_F(SearchIndex, PlaybackShrinksBatchesAndRestsBetweenThem) {
    add_channels(450, {"A"});
    int sleeps = 0;
    rebuild("A", false, &sleeps);
    EXPECT_EQ(sleeps, 0);  // nothing plays: no rest

    // While playing: 450 old rows go in 3 batches of up to 200, the 450 new
    // ones come back in 3 windows, each followed by a rest.
    app.clear_events();
    const SearchIndexResult r = rebuild("A", true, &sleeps);
    EXPECT_EQ(sleeps, 6);
    EXPECT_EQ(r.rows, 450u);
    EXPECT_GT(r.rested.count(), 0);
    const auto events = app.progress_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["stage"], "index");
    EXPECT_EQ(events[0]["pace"], "gentle");
}

TEST_F(SearchIndex, PlaybackEndingMidwayRestoresFullBatchesAndTellsThePage) {
    add_channels(1000, {"A"});
    rebuild("A");
    app.clear_events();
    // Playback stops after the second rest: the next tick sees it, and the
    // rest of the work goes in 2000-row batches without rests.
    int sleeps = 0;
    rebuild("A", true, &sleeps, [this](int n) {
        if (n == 2) app.state().playback->beat(std::nullopt);
    });
    EXPECT_EQ(sleeps, 2);
    EXPECT_EQ(index_rows("A"), 1000);
    const auto events = app.progress_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["pace"], "gentle");
    EXPECT_FALSE(events[1].contains("pace"));
    EXPECT_EQ(events[1]["stage"], "index");
    EXPECT_EQ(events[1]["current"], 5);
}

TEST_F(SearchIndex, DatabaseErrorEndsTheRebuild) {
    add_channels(10, {"A"});
    app.exec("DROP TABLE search_index");
    EXPECT_THROW(rebuild("A"), std::exception);
}

}  // namespace
}  // namespace orvane
