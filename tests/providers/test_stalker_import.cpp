// The Stalker catalogue import against the fake portal and a real database.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/kv.h"
#include "core/log.h"
#include "support/deep_json.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"
#include "fakes/test_app.h"
#include "providers/stalker/stalker.h"
#include "settings/settings_store.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {
namespace {

using fake::FakeServer;
using fake::Faults;
using fake::RecordedRequest;
using fake::Reply;
using fake::StalkerPortal;

Reply status_reply(int status) {
    Reply r;
    r.status = status;
    return r;
}

// Each test gets a fresh fake server, a fake Stalker portal served by it, and a test app with a
// database holding one playlist "P" of type stalker. The server is declared before the portal
// because the portal is built on it.
class StalkerImport : public ::testing::Test {
protected:
    // The log is reopened on a file in the app directory so log_text() can search it. The
    // no-redirect HTTP client is replaced by one built with follow_redirects off.
    StalkerImport() {
        log::close_log();
        log::open_log_file(app.dir() / "korvalink.log");
        HttpClientConfig config;
        config.follow_redirects = false;
        app.state().http_noredirect = HttpClient(config);
        // The playlist's server URL is the portal URL with "/c/" appended, and the MAC address is
        // set straight in the database.
        app.add_playlist("P", "stalker", portal.portal_url() + "/c/", std::nullopt, std::nullopt);
        app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF' WHERE id='P'");

        // Genres with edge cases: the "*" genre, an entry without id, and a numeric id. The first
        // test stores only "10" and "11", so "*" and the id-less entry are dropped and 11 is
        // stored as a string.
        portal.set_js("itv:get_genres", Json::parse(R"([
            {"id":"*","title":"Tout"},{"id":"10","title":"Infos"},{"title":"sans id"},{"id":11,"title":"Sport"}])"));
        // Four channels, one without id. The first test stores three, with seq 0 to 2 in answer
        // order. " FR: TF1 HD " is trimmed and stripped, and the relative logo is resolved under
        // the portal URL. tv_archive is 1 for channel 1 although enable_tv_archive is 0. Channel 3
        // has no cmd, so its stream_url is empty.
        portal.set_js("itv:get_all_channels", Json::parse(R"({"total_items":4,"data":[
            {"id":"1","name":" FR: TF1 HD ","number":"1","logo":"tf1.png","tv_genre_id":"10","cmd":"ffrt http://localhost/ch/1",
             "enable_tv_archive":0,"tv_archive_duration":72},
            {"name":"sans id"},
            {"id":2,"name":"Sport 1","logo":"http://img/s.png","tv_genre_id":"99","cmd":"ffrt http://localhost/ch/2"},
            {"id":"3","name":"Trois","tv_archive_duration":1}]})"));
        portal.set_js("vod:get_categories", Json::parse(R"([{"id":"*","title":"Tous"},{"id":"20","title":"Action"}])"));
        portal.set_js("series:get_categories", Json::parse(R"([{"id":"30","title":"Drames"}])"));
        // The "*" list holds titles 100 to 102 and category "20" holds 100 and 101. The first test
        // stores v100 and v101 with category 20 and v102 with none.
        portal.set_list("vod", "*", StalkerPortal::titles(100, 3));
        portal.set_list("vod", "20", StalkerPortal::titles(100, 2));
        portal.set_list("series", "*", StalkerPortal::titles(500, 1));
        portal.set_list("series", "30", StalkerPortal::titles(500, 1));
        // These settings turn " FR: TF1 HD " into "TF1".
        app.state().settings->update([](Settings& s) {
            s.channel_name_prefixes_to_remove = {"FR:"};
            s.channel_name_suffixes_to_remove = {"HD"};
        });
    }
    ~StalkerImport() override { log::close_log(); }

    // The playlist is reloaded on each call, so a run sees changes made with app.exec since the
    // last run.
    Playlist playlist() { return load_playlist(*app.state().db, "P"); }
    // sleeper records each requested rest instead of sleeping, so pacing is checked without delay.
    // refresh_guide records the playlist id, with ":force" added when forced, or throws while
    // guide_down is set.
    void run(bool defer_guide = false) {
        StalkerImportOptions options;
        options.sleeper = [this](std::chrono::milliseconds d) { rests.push_back(d); };
        options.refresh_guide = [this](const std::string& id, bool force) {
            if (guide_down) throw Error("guide down");
            guide_refreshes.push_back(id + (force ? ":force" : ""));
        };
        import_stalker_playlist(app.state(), playlist(), defer_guide, options);
    }
    // Returns the run's exception message, or "(no error)" when the import completes.
    std::string run_error() {
        try {
            run();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
    // Reads the whole log file written since the fixture opened it.
    std::string log_text() {
        std::ifstream in(app.dir() / "korvalink.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Stage and message of each progress event, and "updated" where the
    // playlist:updated event came.
    std::vector<std::string> steps() {
        std::vector<std::string> out;
        // A progress line reads "stage message current/total", with the pace added when the
        // payload has one, e.g. "live Chargement des chaînes… 1/4 gentle".
        for (const auto& [name, payload] : app.events()) {
            if (name == "playlist:updated") out.push_back("updated " + payload["playlistId"].get<std::string>());
            else if (name == "playlist:progress")
                out.push_back(payload["stage"].get<std::string>() + " " + payload["message"].get<std::string>() + " " +
                              std::to_string(payload["current"].get<int>()) + "/" +
                              std::to_string(payload["total"].get<int>()) +
                              (payload.contains("pace") ? " " + payload["pace"].get<std::string>() : ""));
        }
        return out;
    }

    FakeServer server;
    StalkerPortal portal{server};
    fake::TestApp app;
    // Filled by the refresh_guide hook; guide_down makes that hook throw; rests collects each
    // duration passed to the sleeper.
    std::vector<std::string> guide_refreshes;
    bool guide_down = false;
    std::vector<std::chrono::milliseconds> rests;
};

// Runs a full first import with nothing playing and checks every table it writes. The token from
// the handshake is stored under "stalker_token:P".
TEST_F(StalkerImport, WritesLiveCatalogueGuideSourcesAndFirstPages) {
    run();
    {
        auto conn = app.state().db->lock();
        EXPECT_EQ(kv_get(*conn, "stalker_token:P"), "tok-1");
    }
    // Rows are columns joined by '|', with NULL shown as ∅.
    EXPECT_EQ(app.rows("SELECT category_id, name, parent_id, seq FROM live_categories ORDER BY seq"),
              (std::vector<std::string>{"10|Infos|∅|0", "11|Sport|∅|1"}));
    const std::string base = portal.portal_url();
    // Channel 2 keeps category 99 although no genre 99 exists, so its group_name is NULL.
    // epg_channel_id equals the stream id, and extra_json keeps the cmd, as "" when there is none.
    // Only channel 1 has a channel number.
    EXPECT_EQ(app.rows("SELECT id, stream_id, name, name_folded, logo, category_id, group_name, epg_channel_id, "
                       "stream_url, tv_archive, tv_archive_duration, is_adult, channel_number, seq, extra_json "
                       "FROM live_channels ORDER BY seq"),
              (std::vector<std::string>{
                  "P::1|1|TF1|tf1|" + base + "/stalker_portal/misc/logos/320/tf1.png|10|Infos|1|ffrt http://localhost/ch/1|1|3|0|1|0|"
                  R"({"cmd":"ffrt http://localhost/ch/1"})",
                  "P::2|2|Sport 1|sport 1|http://img/s.png|99|∅|2|ffrt http://localhost/ch/2|0|0|0|∅|1|"
                  R"({"cmd":"ffrt http://localhost/ch/2"})",
                  R"(P::3|3|Trois|trois|∅|∅|∅|3||1|1|0|∅|2|{"cmd":""})"}));
    EXPECT_EQ(app.rows("SELECT id, name, url, enabled, seq FROM epg_sources ORDER BY id"),
              (std::vector<std::string>{"P:provider|Fournisseur (portail)|portal://epg|1|0"}));
    // The guide is refreshed once, with force.
    EXPECT_EQ(guide_refreshes, (std::vector<std::string>{"P:force"}));
    // The "*" categories are not stored as VOD categories, but their lists still get a first page
    // in stalker_pages.
    EXPECT_EQ(app.rows("SELECT kind, category_id, name, seq FROM vod_categories ORDER BY kind, seq"),
              (std::vector<std::string>{"movie|20|Action|0", "series|30|Drames|0"}));
    // Each list, "*" included, has its first page stored with sort "added" and total_items equal
    // to its size: three titles for "*" and two for "20".
    EXPECT_EQ(app.rows("SELECT kind, category_id, sort, page, total_items FROM stalker_pages ORDER BY kind, category_id"),
              (std::vector<std::string>{"movie|*|added|1|3", "movie|20|added|1|2", "series|*|added|1|1",
                                        "series|30|added|1|1"}));
    EXPECT_EQ(app.rows("SELECT id, category_id FROM vod_movies ORDER BY id"),
              (std::vector<std::string>{"P::v100|20", "P::v101|20", "P::v102|∅"}));

    // The total grows from 4 to 5 to 6 as stages are added. The "updated P" event comes after the
    // guide stage and before the films. Each section counts its two lists as 1/2 and 2/2.
    EXPECT_EQ(steps(), (std::vector<std::string>{
                            "auth Connexion au portail… 0/4",
                            "live Chargement des chaînes… 1/4",
                            "epg Chargement du guide… 2/5",
                            "updated P",
                            "movie Chargement des films… 3/6",
                            "movie Chargement des films… 1/2 3/6",
                            "movie Chargement des films… 2/2 3/6",
                            "series Chargement des séries… 4/6",
                            "series Chargement des séries… 1/2 4/6",
                            "series Chargement des séries… 2/2 4/6",
                        }));
    // With no playback, no rest is requested.
    EXPECT_TRUE(rests.empty());
}

// Both playlist checks fail before any request reaches the server.
TEST_F(StalkerImport, PlaylistChecksComeBeforeAnyRequest) {
    app.exec("UPDATE playlists SET mac_address=NULL WHERE id='P'");
    EXPECT_EQ(run_error(), "missing MAC address");
    app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF', server_url=NULL WHERE id='P'");
    EXPECT_EQ(run_error(), "missing portal url");
    EXPECT_TRUE(server.requests().empty());
}

// After a good run, a handshake without a token and a 500 on the channel list each fail the run.
// The three channels and four pages from the first run stay.
TEST_F(StalkerImport, FatalFailuresKeepWhatWasCommitted) {
    run();
    portal.set_handshake_without_token(true);
    EXPECT_EQ(run_error(), "Stalker handshake returned no token");
    portal.set_handshake_without_token(false);
    // The error is the answering endpoint's, not a later candidate's 404.
    portal.set_reply("itv:get_all_channels", status_reply(500));
    EXPECT_EQ(run_error(), "Stalker portal HTTP 500");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM live_channels"), 3);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM stalker_pages"), 4);
}

// A channel list nested too deep to parse fails with the invalid-JSON error, and the stored
// channels and categories are unchanged.
TEST_F(StalkerImport, DeeplyNestedAnswersFailAndKeepTheStoredRows) {
    run();
    const auto channels = app.rows("SELECT * FROM live_channels ORDER BY seq");
    const auto categories = app.rows("SELECT * FROM live_categories ORDER BY seq");
    Reply deep;
    deep.body = R"({"js":{"data":)" + testing::deep_json_arrays() + "}}";
    portal.set_reply("itv:get_all_channels", deep);
    EXPECT_EQ(run_error(), "Stalker portal returned invalid JSON");
    // Deeply nested genres together with a failing channel list give the channel list's error, so
    // the genre failure does not end the run.
    portal.set_reply("itv:get_all_channels", status_reply(500));
    deep.body = testing::deep_json_objects();
    portal.set_reply("itv:get_genres", deep);
    EXPECT_EQ(run_error(), "Stalker portal HTTP 500");
    EXPECT_EQ(app.rows("SELECT * FROM live_channels ORDER BY seq"), channels);
    EXPECT_EQ(app.rows("SELECT * FROM live_categories ORDER BY seq"), categories);
}

// The second run has no category answers. The stored categories stay, and channel 1 still gets the
// group name "Infos" from them. The log records "portal genres unavailable".
TEST_F(StalkerImport, FailedCategoryRequestsKeepTheStoredCategories) {
    run();
    const auto live = app.rows("SELECT * FROM live_categories ORDER BY seq");
    const auto vod = app.rows("SELECT * FROM vod_categories ORDER BY kind, seq");
    portal.set_reply("itv:get_genres", status_reply(500));
    portal.set_reply("vod:get_categories", status_reply(500));
    portal.set_reply("series:get_categories", status_reply(500));
    run();
    EXPECT_EQ(app.rows("SELECT * FROM live_categories ORDER BY seq"), live);
    EXPECT_EQ(app.rows("SELECT * FROM vod_categories ORDER BY kind, seq"), vod);
    EXPECT_EQ(app.rows("SELECT id, category_id, group_name FROM live_channels ORDER BY seq"),
              (std::vector<std::string>{"P::1|10|Infos", "P::2|99|∅", "P::3|∅|∅"}));
    EXPECT_NE(log_text().find("portal genres unavailable"), std::string::npos);
}

// With no stored categories and no genres, channels keep their category ids but get no group name.
TEST_F(StalkerImport, FailedGenresOnAFirstImportStillImportChannels) {
    portal.set_reply("itv:get_genres", status_reply(500));
    run();
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM live_categories"), 0);
    EXPECT_EQ(app.rows("SELECT id, category_id, group_name FROM live_channels ORDER BY seq"),
              (std::vector<std::string>{"P::1|10|∅", "P::2|99|∅", "P::3|∅|∅"}));
}

// A second identical run leaves every column of every channel unchanged.
TEST_F(StalkerImport, SweepKeepsListedRowsAndTheirAdultMark) {
    run();
    const std::string before = app.rows("SELECT rowid, seq FROM live_channels WHERE id='P::3'")[0];
    const auto unchanged = app.rows("SELECT * FROM live_channels ORDER BY id");
    run();
    EXPECT_EQ(app.rows("SELECT * FROM live_channels ORDER BY id"), unchanged);

    // Then a list that holds only channel 3 removes the other two rows. Channel 3 takes the new
    // name and seq 0, keeps is_adult set to 1 by hand, and keeps its rowid, so the row is updated
    // in place.
    app.exec("UPDATE live_channels SET is_adult=1 WHERE id='P::3'");
    portal.set_js("itv:get_all_channels", Json::parse(R"({"data":[{"id":"3","name":"Trois bis"}]})"));
    run();
    EXPECT_EQ(app.rows("SELECT id, name, is_adult, seq FROM live_channels"),
              (std::vector<std::string>{"P::3|Trois bis|1|0"}));
    // before is "rowid|seq", so the part before '|' is the rowid.
    EXPECT_EQ(app.rows("SELECT rowid FROM live_channels")[0], before.substr(0, before.find('|')));

    // An answer that is not a channel list sweeps nothing and fails the run.
    for (const char* answer : {"{}", "null", R"({"data":{}})", R"({"total_items":3})", "[]"}) {
        portal.set_js("itv:get_all_channels", Json::parse(answer));
        EXPECT_EQ(run_error(), "Stalker portal: channel list unreadable (no data list in the answer)") << answer;
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM live_channels"), 1) << answer;
    }
    // An empty list is a complete read: it empties the live channels.
    portal.set_js("itv:get_all_channels", Json::parse(R"({"data":[]})"));
    run();
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM live_channels"), 0);
}

TEST_F(StalkerImport, GuideSourcesFollowThePreferences) {
    app.exec("INSERT INTO epg_sources(id, playlist_id, name, url, enabled, seq) "
             "VALUES('P:provider','P','Mon guide','portal://old',0,4)");
    app.exec("UPDATE playlists SET epg_url=' http://guide/x.xml ' WHERE id='P'");
    run();
    EXPECT_EQ(app.rows("SELECT id, name, url, enabled, seq FROM epg_sources ORDER BY id"),
              (std::vector<std::string>{"P:manual|EPG (URL manuelle)|http://guide/x.xml|1|1",
                                        "P:provider|Mon guide|portal://epg|0|4"}));

    // With providerEpgEnabled false, no provider source is written and the guide is not refreshed,
    // but the updated event still comes.
    app.exec("DELETE FROM epg_sources");
    app.exec("UPDATE playlists SET prefs_json=json_set(prefs_json, '$.providerEpgEnabled', json('false')) WHERE id='P'");
    guide_refreshes.clear();
    app.clear_events();
    run();
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_sources WHERE id='P:provider'"), 0);
    EXPECT_TRUE(guide_refreshes.empty());
    const auto progress = steps();
    EXPECT_NE(std::find(progress.begin(), progress.end(), "updated P"), progress.end());
}

// A "live" playback beat marks playback as running. With defer_guide the guide refresh is skipped
// and logged; without it, the guide is refreshed anyway.
TEST_F(StalkerImport, PlaybackDefersTheGuideOnlyWhenAsked) {
    app.state().playback->beat(std::string("live"));
    run(/*defer_guide=*/true);
    EXPECT_TRUE(guide_refreshes.empty());
    EXPECT_NE(log_text().find("import P: portal guide left for after the playback"), std::string::npos);
    run(/*defer_guide=*/false);
    EXPECT_EQ(guide_refreshes, (std::vector<std::string>{"P:force"}));

    // While playing: gentle steps and a 200 ms rest after every prefetched page.
    EXPECT_EQ(rests.size(), 8u);
    EXPECT_EQ(rests.front(), std::chrono::milliseconds(200));
    const auto progress = steps();
    EXPECT_NE(std::find(progress.begin(), progress.end(), "live Chargement des chaînes… 1/4 gentle"), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), "auth Connexion au portail… 0/4"), progress.end());

    // A failing guide refresh is a warning only.
    guide_down = true;
    EXPECT_EQ(run_error(), "(no error)");
    EXPECT_NE(log_text().find("portal epg: guide down"), std::string::npos);
}

// With moviesEnabled false, the new movie category answer is ignored, the movie categories stay,
// and no movie pages remain.
TEST_F(StalkerImport, SwitchedOffSectionIsLeftAlone) {
    run();
    app.exec("UPDATE playlists SET prefs_json=json_set(prefs_json, '$.moviesEnabled', json('false')) WHERE id='P'");
    portal.set_js("vod:get_categories", Json::parse(R"([{"id":"21","title":"Autre"}])"));
    run();
    EXPECT_EQ(app.rows("SELECT kind, category_id FROM vod_categories ORDER BY kind"),
              (std::vector<std::string>{"movie|20", "series|30"}));
    EXPECT_EQ(app.rows("SELECT DISTINCT kind FROM stalker_pages"), (std::vector<std::string>{"series"}));

    // A failed category request ends that section: categories stay.
    app.exec("UPDATE playlists SET prefs_json=json_set(prefs_json, '$.moviesEnabled', json('true')) WHERE id='P'");
    portal.set_reply("vod:get_categories", status_reply(500));
    run();
    EXPECT_EQ(app.rows("SELECT kind, category_id FROM vod_categories ORDER BY kind"),
              (std::vector<std::string>{"movie|20", "series|30"}));
    EXPECT_EQ(app.rows("SELECT DISTINCT kind FROM stalker_pages"), (std::vector<std::string>{"series"}));
}

// Ten movie categories plus "*" make eleven lists, with series off. hold_lists_until keeps list
// answers waiting so that requests pile up, and the peak must be exactly 8. The list for category
// 10 fails and only its page is missing: 10 of 11 stored. The progress count still reaches 11/11,
// and the log names the failure without any token.
TEST_F(StalkerImport, PrefetchRunsEightAtOnceAndSurvivesAFailedList) {
    Json categories = Json::array();
    for (int i = 1; i <= 10; ++i) {
        categories.push_back(Json{{"id", std::to_string(i)}, {"title", "C" + std::to_string(i)}});
        portal.set_list("vod", std::to_string(i), StalkerPortal::titles(i * 100, 1));
    }
    portal.set_js("vod:get_categories", categories);
    app.exec("UPDATE playlists SET prefs_json=json_set(prefs_json, '$.seriesEnabled', json('false')) WHERE id='P'");
    portal.hold_lists_until(9, std::chrono::milliseconds(1500));
    portal.set_handler([](const RecordedRequest& r) -> std::optional<Reply> {
        if (r.param("action") == "get_ordered_list" && r.param("category") == "10") return status_reply(500);
        return std::nullopt;
    });
    run();
    EXPECT_EQ(portal.max_lists_at_once(), 8);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM stalker_pages"), 10);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM stalker_pages WHERE category_id='10'"), 0);
    std::vector<std::string> counts;
    for (const auto& s : steps())
        if (s.rfind("movie Chargement des films… ", 0) == 0 && s.find("/11") != std::string::npos) counts.push_back(s);
    ASSERT_EQ(counts.size(), 11u);
    EXPECT_EQ(counts.front(), "movie Chargement des films… 1/11 3/6");
    EXPECT_EQ(counts.back(), "movie Chargement des films… 11/11 3/6");
    const std::string log = log_text();
    EXPECT_NE(log.find("stalker prefetch movie 10: Stalker portal HTTP 500"), std::string::npos) << log;
    EXPECT_EQ(log.find("tok-"), std::string::npos);
}

}  // namespace
}  // namespace orvane
