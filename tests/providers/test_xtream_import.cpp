// The Xtream catalogue import against the fake panel and a real database.
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // designated Faults{...}

#include <atomic>

#include "core/log.h"
#include "support/deep_json.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "fakes/test_app.h"
#include "providers/xtream/xtream.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {
namespace {

using fake::FakeServer;
using fake::Faults;
using fake::XtreamPanel;

// The fixture serves one playlist P whose answers mix good elements with broken ones (no id, a
// bare number), links to unknown categories (99, 21) and adult marks given as strings, numbers and
// category names.
class XtreamImport : public ::testing::Test {
protected:
    // Members are built before this body runs, so server.url is already valid here.
    XtreamImport() {
        app.add_playlist("P", "xtream", server.url(""), "user", "pass");
        panel.set_json("get_live_categories", Json::parse(R"([
            {"category_id":"1","category_name":"News","parent_id":0},
            {"category_id":2,"category_name":"Adult 18+","parent_id":"1"}])"));
        panel.set_json("get_live_streams", Json::parse(R"([
            {"num":1,"name":"  FR| TF1 HD ","stream_id":101,"stream_icon":"http://i/1.png","epg_channel_id":"tf1.fr",
             "category_id":"1","tv_archive":"1","tv_archive_duration":"7","is_adult":"0"},
            {"name":"no id"},
            42,
            {"num":"3","name":"Nuit","stream_id":"103","category_id":"2","is_adult":0},
            {"name":"Sans catégorie","stream_id":"104","category_id":"99","is_adult":1}])"));
        panel.set_json("get_vod_categories",
                       Json::parse(R"([{"category_id":"10","category_name":"Films"},{"category_id":"11","category_name":"XXX"}])"));
        panel.set_json("get_vod_streams", Json::parse(R"([
            {"stream_id":"201","name":"Été","category_id":"10","rating":"7.5","added":"1600000000","container_extension":"mkv","plot":"Un été."},
            {"stream_id":"202","title":"Caché","category_id":"11","rating_5based":4,"release_date":"2019-05-01"}])"));
        panel.set_json("get_series_categories", Json::parse(R"([{"category_id":"20","category_name":"adulte"}])"));
        panel.set_json("get_series", Json::parse(R"([
            {"series_id":"301","name":"Série A","category_id":"20","backdrop_path":["b.jpg"],"last_modified":"1700000000"},
            {"series_id":"302","name":"Série B","category_id":"21","tmdb":"55"}])"));
    }

    // Reloaded on each run so preference changes made through SQL reach the import.
    Playlist playlist() { return load_playlist(*app.state().db, "P"); }

    void run(const XtreamImportOptions& options = {}) { import_xtream_playlist(app.state(), playlist(), options); }

    // Gives the thrown text, or "(no error)", so each case can compare it directly.
    std::string run_error(const XtreamImportOptions& options = {}) {
        try {
            run(options);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    FakeServer server;
    XtreamPanel panel{server};
    fake::TestApp app;
};

TEST_F(XtreamImport, WritesEverySectionWithItsRules) {
    run();
    // Ids are the playlist id, "::" and stream_id; names are trimmed; the element without an id
    // and the bare 42 are skipped without using a seq, so seq runs 0, 1, 2. Channel 103 is adult
    // through its "Adult 18+" category although its own is_adult is 0, and category 99 gives no
    // group name.
    EXPECT_EQ(app.rows("SELECT id, stream_id, name, name_folded, logo, category_id, group_name, epg_channel_id, "
                       "tv_archive, tv_archive_duration, is_adult, channel_number, seq, container_ext FROM live_channels "
                       "ORDER BY seq"),
              (std::vector<std::string>{
                  "P::101|101|FR| TF1 HD|fr| tf1 hd|http://i/1.png|1|News|tf1.fr|1|7|0|1|0|ts",
                  "P::103|103|Nuit|nuit|∅|2|Adult 18+|∅|0|0|1|3|1|ts",
                  "P::104|104|Sans catégorie|sans categorie|∅|99|∅|∅|0|0|1|∅|2|ts",
              }));
    EXPECT_EQ(app.rows("SELECT category_id, name, parent_id, seq FROM live_categories ORDER BY seq"),
              (std::vector<std::string>{"1|News|∅|0", "2|Adult 18+|1|1"}));
    // rating_5based 4 is doubled to 8.0, the year comes from release_date, and the "XXX" category
    // makes the second film adult.
    EXPECT_EQ(app.rows("SELECT id, name, name_folded, category_id, rating, year, added, container_ext, plot, is_adult, seq "
                       "FROM vod_movies ORDER BY seq"),
              (std::vector<std::string>{"P::201|Été|Éte|10|7.5|∅|1600000000|mkv|Un été.|0|0",
                                        "P::202|Caché|cache|11|8.0|2019|∅|∅|∅|1|1"}));
    // The "adulte" category makes series 301 adult; its first backdrop is kept, and series 302
    // takes its tmdb_id from the "tmdb" key.
    EXPECT_EQ(app.rows("SELECT id, backdrop, last_modified, tmdb_id, is_adult, seq FROM vod_series ORDER BY seq"),
              (std::vector<std::string>{"P::301|b.jpg|1700000000|∅|1|0", "P::302|∅|∅|55|0|1"}));
    EXPECT_EQ(app.rows("SELECT kind, category_id, seq FROM vod_categories ORDER BY kind, seq"),
              (std::vector<std::string>{"movie|10|0", "movie|11|1", "series|20|0"}));
    // The import adds a provider guide source whose address carries the credentials.
    EXPECT_EQ(app.rows("SELECT id, name, url, enabled, seq FROM epg_sources"),
              (std::vector<std::string>{"P:provider|Fournisseur (Xtream)|" + server.url("") +
                                        "/xmltv.php?username=user&password=pass|1|0"}));
    // The login answer is stored in kv as for the account info command.
    EXPECT_NE(app.text("SELECT value FROM kv WHERE key='xtream_account:P'").find("\"status\":\"Active\""),
              std::string::npos);

    // Exact requests: credentials first, then the action.
    for (const char* action : {"get_live_streams", "get_vod_streams", "get_series", "get_series_categories"}) {
        const auto requests = panel.requests(action);
        ASSERT_EQ(requests.size(), 1u) << action;
        EXPECT_EQ(requests[0].query, std::string("username=user&password=pass&action=") + action);
    }
}

TEST_F(XtreamImport, ProgressStepsInOrder) {
    run();
    // No playback is active, so no event carries a pace.
    std::vector<std::string> seen;
    for (const auto& e : app.progress_events()) {
        EXPECT_FALSE(e.contains("pace"));
        EXPECT_TRUE(e["error"].is_null());
        seen.push_back(e["stage"].get<std::string>() + "/" + std::to_string(e["current"].get<int>()) + "/" +
                       std::to_string(e["total"].get<int>()) + "/" + e["message"].get<std::string>());
    }
    // The total is six steps; in this run only steps 0, 1, 3 and 4 send an event.
    EXPECT_EQ(seen, (std::vector<std::string>{"auth/0/6/Connexion au serveur…", "live/1/6/Chargement des chaînes…",
                                              "movies/3/6/Chargement des films…", "series/4/6/Chargement des séries…"}));
}

TEST_F(XtreamImport, SweepsWhatACompleteReadDidNotSee) {
    // A complete read deletes stored rows that the answer left out and renumbers seq from 0, so
    // channel 104 ends at seq 0.
    run();
    panel.set_json("get_live_streams", Json::parse(R"([{"stream_id":"104","name":"Seule"}])"));
    panel.set_json("get_vod_streams", Json::array());
    run();
    EXPECT_EQ(app.rows("SELECT id, seq FROM live_channels"), std::vector<std::string>{"P::104|0"});
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM vod_movies"), 0);  // [] is a complete, empty list
    // The series answer is unchanged, so both series stay.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM vod_series"), 2);
}

TEST_F(XtreamImport, AnswerThatIsNoListKeepsTheStoredRows) {
    run();
    // An object, null, a string or a list wrapped under "data" is not a complete list: the run
    // succeeds and the three stored channels stay.
    for (const char* body : {"{}", "null", "\"text\"", "{\"data\":[{\"stream_id\":\"9\"}]}"}) {
        panel.set_body("get_live_streams", body);
        EXPECT_EQ(run_error(), "(no error)") << body;
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM live_channels"), 3) << body;
    }
}

TEST_F(XtreamImport, DeeplyNestedListsFailAndKeepTheStoredRows) {
    run();
    const auto channels = app.rows("SELECT * FROM live_channels ORDER BY seq");
    const auto categories = app.rows("SELECT * FROM live_categories ORDER BY seq");
    // A category answer that cannot be read keeps the stored categories.
    panel.set_body("get_live_categories", testing::deep_json_arrays());
    EXPECT_EQ(run_error(), "(no error)");
    EXPECT_EQ(app.rows("SELECT * FROM live_categories ORDER BY seq"), categories);
    EXPECT_EQ(app.rows("SELECT * FROM live_channels ORDER BY seq"), channels);

    const std::string deep_item = R"([{"stream_id":"9","name":"x","tags":)" + testing::deep_json_arrays() + "}]";
    // An unreadable stream list fails the import with the parser's text, even when a single item
    // holds the deep part, and the stored channels stay.
    for (const std::string& body : {deep_item, testing::deep_json_arrays(), testing::deep_json_objects()}) {
        panel.set_body("get_live_streams", body);
        const std::string error = run_error();
        EXPECT_NE(error.find("Xtream API returned invalid JSON: JSON nested deeper than 256 levels"), std::string::npos)
            << error;
        EXPECT_EQ(app.rows("SELECT * FROM live_channels ORDER BY seq"), channels);
    }
}

TEST_F(XtreamImport, DuplicatesKeepTheLaterElementAndNoSeqGaps) {
    // The stored row holds a plot that the answer does not send.
    app.exec("INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, plot, seq) "
             "VALUES('P::201','P','201','Old','old','Ancien résumé',5)");
    panel.set_json("get_vod_streams", Json::parse(R"([
        {"stream_id":"200","name":"A"},{"name":"no id"},{"stream_id":"201","name":"First","genre":"X"},
        {"stream_id":"201","name":"Second"}])"));
    run();
    // The later duplicate replaces the earlier one, so genre "X" is lost while the stored plot is
    // kept. Elements without an id take no seq: 200 gets 0, the first 201 gets 1 and the second
    // 201 gets 2.
    EXPECT_EQ(app.rows("SELECT id, name, plot, genre, seq FROM vod_movies ORDER BY id"),
              (std::vector<std::string>{"P::200|A|∅|∅|0", "P::201|Second|Ancien résumé|∅|2"}));
}

TEST_F(XtreamImport, FailedCategoryRequestKeepsCategoriesAndAdultMarks) {
    run();
    ASSERT_EQ(app.text("SELECT is_adult FROM live_channels WHERE id='P::103'"), "1");
    ASSERT_EQ(app.text("SELECT is_adult FROM vod_series WHERE id='P::301'"), "1");
    const auto live = app.rows("SELECT * FROM live_categories ORDER BY seq");
    const auto vod = app.rows("SELECT * FROM vod_categories ORDER BY kind, seq");
    ASSERT_EQ(live.size(), 2u);
    for (const char* action : {"get_live_categories", "get_vod_categories", "get_series_categories"})
        panel.set_faults(action, Faults{.status = 500});
    run();
    EXPECT_EQ(app.rows("SELECT * FROM live_categories ORDER BY seq"), live);
    EXPECT_EQ(app.rows("SELECT * FROM vod_categories ORDER BY kind, seq"), vod);
    EXPECT_EQ(app.text("SELECT group_name FROM live_channels WHERE id='P::103'"), "Adult 18+");
    EXPECT_EQ(app.rows("SELECT id, is_adult FROM live_channels ORDER BY id"),
              (std::vector<std::string>{"P::101|0", "P::103|1", "P::104|1"}));
    EXPECT_EQ(app.text("SELECT is_adult FROM vod_movies WHERE id='P::202'"), "1");
    EXPECT_EQ(app.text("SELECT is_adult FROM vod_series WHERE id='P::301'"), "1");
}

TEST_F(XtreamImport, BodyFaults) {
    struct C { Faults faults; std::string error; };
    const C cases[] = {
        {Faults{.bom = true, .trailing = " \n"}, "(no error)"},
        {Faults{.gzip = true, .chunked = true, .redirects = 2}, "(no error)"},
        {Faults{.html = true}, "Xtream API not found at this URL (received HTML instead of JSON)"},
        {Faults{.empty = true, .bom = true}, "Xtream API returned an empty response"},
        {Faults{.trailing = "]junk"}, "Xtream API returned invalid JSON: "},
        {Faults{.invalid_json = true}, "Xtream API returned invalid JSON: "},
        {Faults{.status = 500}, "Xtream API HTTP 500 (127.0.0.1)"},
        {Faults{.drop_after = 300}, "download interrupted: "},
    };
    for (const auto& c : cases) {
        panel.set_faults("get_live_streams", c.faults);
        const std::string error = run_error();
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(error.find("pass"), std::string::npos) << error;
    }
    // Failed reads swept nothing: the rows of the good runs are all there.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM live_channels"), 3);
}

TEST_F(XtreamImport, StalledDownloadFailsAfterTheStallLimit) {
    // A large generated list is read in batches, so some batches are written before the stall.
    panel.set_generated("get_live_streams", 5000);
    panel.set_faults("get_live_streams", Faults{.stall_after = 1'000'000});
    XtreamImportOptions options;
    // A short stall limit keeps the test fast; the message gives the limit in seconds.
    options.stall = std::chrono::milliseconds(1000);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_error(options), "download stalled: nothing received for 1 s");
    // Far below the default limit of two minutes, with room for a slow
    // sanitizer build on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // The batches before the stall stay; nothing was swept.
    EXPECT_GT(app.count("SELECT COUNT(*) FROM live_channels"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM vod_movies"), 0);  // later sections did not run
}

TEST_F(XtreamImport, FilmsFailureNamesTheSectionAndStopsTheImport) {
    // Live channels are swept to P::500 before the films fail; the error is prefixed with the
    // section name, the stored films stay, and the series step is never requested.
    run();
    panel.set_json("get_live_streams", Json::parse(R"([{"stream_id":"500","name":"Nouvelle"}])"));
    panel.set_faults("get_vod_streams", Faults{.status = 500});
    server.clear_requests();
    EXPECT_EQ(run_error(), "Films : Xtream API HTTP 500 (127.0.0.1)");
    EXPECT_EQ(app.rows("SELECT id FROM live_channels"), std::vector<std::string>{"P::500"});
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM vod_movies"), 2);
    EXPECT_TRUE(panel.requests("get_series").empty());

    panel.clear_faults();
    // A later section carries its own prefix, "Séries : ".
    panel.set_faults("get_series", Faults{.drop_after = 10});
    const std::string series_error = run_error();
    EXPECT_EQ(series_error.rfind("Séries : download interrupted: ", 0), 0u) << series_error;
}

TEST_F(XtreamImport, SwitchedOffSectionsAreLeftAlone) {
    run();
    app.exec("UPDATE vod_movies SET name='Gardé'");
    app.exec("UPDATE epg_sources SET name='Renommé', url='keep' WHERE id='P:provider'");
    // The guide address is stored with blanks around it; films and the provider guide are switched
    // off.
    app.exec("UPDATE playlists SET epg_url='  http://guide.test/x.xml ', prefs_json=json_set(prefs_json, "
             "'$.moviesEnabled', json('false'), '$.providerEpgEnabled', json('false'))");
    app.clear_events();
    server.clear_requests();
    panel.set_json("get_series", Json::array());
    run();
    // Films are neither requested nor touched, and the empty series list removes both series.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM vod_movies WHERE name='Gardé'"), 2);
    EXPECT_TRUE(panel.requests("get_vod_streams").empty());
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM vod_series"), 0);
    for (const auto& e : app.progress_events()) EXPECT_NE(e["stage"], "movies");
    // The renamed provider source is kept as it is, and the trimmed playlist guide address is
    // added as P:manual with seq 1.
    EXPECT_EQ(app.rows("SELECT id, name, url, seq FROM epg_sources ORDER BY id"),
              (std::vector<std::string>{"P:manual|EPG (URL manuelle)|http://guide.test/x.xml|1",
                                        "P:provider|Renommé|keep|0"}));
}

TEST_F(XtreamImport, LoginFailureStopsBeforeAnySection) {
    // A refused login stops the import before any section is requested.
    panel.set_login(Json::parse(R"({"user_info":{"auth":0}})"));
    EXPECT_EQ(run_error(), "Xtream login refused (bad username or password)");
    EXPECT_TRUE(panel.requests("get_live_streams").empty());
}

TEST_F(XtreamImport, PlaybackMakesSmallBatchesAndRests) {
    panel.set_generated("get_live_streams", 450);
    app.exec("UPDATE playlists SET prefs_json=json_set(prefs_json, '$.moviesEnabled', json('false'), "
             "'$.seriesEnabled', json('false'))");
    // Marks live playback as active, which makes the import pace itself.
    app.state().playback->beat(std::string("live"));
    std::vector<std::chrono::nanoseconds> rests;
    XtreamImportOptions options;
    // Rests are recorded instead of slept, so the test runs at full speed.
    options.pacer_sleeper = [&](std::chrono::nanoseconds d) { rests.push_back(d); };
    run(options);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM live_channels"), 450);
    // 450 channels in batches of 200 give three batches, each followed by a rest of 30 ms to 1.5
    // s.
    ASSERT_EQ(rests.size(), 3u);  // 200 + 200 + 50
    for (auto d : rests) {
        EXPECT_GE(d, std::chrono::milliseconds(30));
        EXPECT_LE(d, std::chrono::milliseconds(1500));
    }
    const auto events = app.progress_events();
    ASSERT_GE(events.size(), 2u);
    // The live step's event reports the "gentle" pace.
    EXPECT_EQ(events[1]["stage"], "live");
    EXPECT_EQ(events[1]["pace"], "gentle");
}

}  // namespace
}  // namespace orvane
