// Adding, listing, editing, deleting and refreshing playlists through the
// dispatcher, on a real database, against the fake provider server.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/kv.h"
#include "fakes/fake_m3u.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"
#include "fakes/fake_xtream.h"
#include "settings/settings_store.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "jobs/refresh.h"
#include "test_playlists_support.h"

namespace orvane {
namespace {

using fake::FakeServer;
using fake::Faults;
using fake::XtreamPanel;
using testing::CommandApp;

// Builds an Xtream request aimed at the fake server's base URL. The connection test further down
// shows the panel accepting user/pass and refusing the password "bad".
Json xtream_req(const FakeServer& server, const std::string& name = "Mon Xtream") {
    return Json{{"name", name}, {"kind", "xtream"}, {"serverUrl", server.url("")}, {"username", "user"},
                {"password", "pass"}};
}

// Each test gets its own fake server, an Xtream panel on it and a CommandApp that dispatches
// commands on a real database. Fields are built in declaration order, and panel takes server by
// reference, so server must stay declared first.
class Playlists : public ::testing::Test {
protected:
    // small_catalogue fills the panel. The add test's expected counts come from it: 2 live, 1
    // movie and 1 series, so 4 search_index rows.
    Playlists() { testing::small_catalogue(panel); }

    // add_playlist takes its request under the key "req".
    Json add(const Json& req) { return cmd.ok("add_playlist", Json{{"req", req}}); }
    Json list() { return cmd.ok("list_playlists"); }

    FakeServer server;
    XtreamPanel panel{server};
    CommandApp cmd;
};

TEST_F(Playlists, AddStoresTheRequestAndImportsInTheBackground) {
    // Delaying the panel's replies by 300 ms keeps the background import running while the
    // is_refreshing and refusal checks that follow add run.
    panel.set_faults("", testing::faults_of([](Faults& f) { f.delay = std::chrono::milliseconds(300); }));
    Json req = xtream_req(server);
    // The surrounding spaces show that epgUrl is stored untrimmed. The null userAgent and the
    // unknown key must not make add fail.
    req["epgUrl"] = "  http://guide.example/epg.xml ";
    req["userAgent"] = nullptr;
    req["unknownKey"] = 5;
    const Json p = add(req);
    const std::string id = p["id"];

    // Marked as refreshing before the reply: a refresh asked at once is refused.
    EXPECT_TRUE(cmd.ok("is_refreshing", Json{{"id", id}}).get<bool>());
    EXPECT_EQ(cmd.error("refresh_playlist", Json{{"id", id}, {"withEpg", true}}), "Mise à jour déjà en cours");

    // The id is a lowercase version-4 UUID: the fixed "4" opens the third group, and the fourth
    // group opens with 8, 9, a or b for the variant.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(p["name"], "Mon Xtream");
    EXPECT_EQ(p["epgUrl"], "  http://guide.example/epg.xml ");  // stored exactly as received
    // In an empty table the first playlist gets 1, and each later one gets the highest sort_order
    // plus one, as the next test shows.
    EXPECT_EQ(p["sortOrder"], 1);
    // The reply is built before the import ends, so updatedAt is still null and liveCount is still
    // 0.
    EXPECT_TRUE(p["updatedAt"].is_null());
    EXPECT_TRUE(p["lastError"].is_null());
    EXPECT_EQ(p["liveCount"], 0);
    EXPECT_EQ(p["prefs"].dump(), fake::TestApp::default_prefs_json());
    // The query yields "1" because a new row gets edited_at equal to added_at.
    EXPECT_EQ(cmd.app.text("SELECT edited_at = added_at FROM playlists"), "1");

    // ASSERT stops the test here if the run never ends, rather than reading counts from a
    // half-done import.
    ASSERT_TRUE(cmd.wait_import(id));
    const Json listed = list()[0];
    EXPECT_EQ(listed["liveCount"], 2);
    EXPECT_EQ(listed["movieCount"], 1);
    EXPECT_EQ(listed["seriesCount"], 1);
    EXPECT_TRUE(listed["updatedAt"].is_number());
    // 4 = 2 live + 1 movie + 1 series, all indexed under this playlist's id.
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM search_index WHERE playlist_id='" + id + "'"), 4);

    // The run's own steps close the trail, "done" before "playlist:updated".
    const auto trail = cmd.trail(id);
    // With at least 4 entries, "auth" at the front and the three-entry tail cannot overlap, and
    // trail.end() - 3 stays inside the vector.
    ASSERT_GE(trail.size(), 4u);
    EXPECT_EQ(trail.front(), "auth");
    EXPECT_EQ(std::vector<std::string>(trail.end() - 3, trail.end()),
              (std::vector<std::string>{"index", "done", "playlist:updated"}));
    // Closing the run clears the refreshing mark.
    EXPECT_FALSE(cmd.ok("is_refreshing", Json{{"id", id}}).get<bool>());
}

// The only checks on kind at add time are that it is present and is a string, so "autre" is
// stored. It fails later, inside the background import.
TEST_F(Playlists, AddWithAnUnknownKindStoresItAndRecordsTheFailedImport) {
    const Json p = add(Json{{"name", "Autre"}, {"kind", "autre"}});
    EXPECT_EQ(p["kind"], "autre");
    ASSERT_TRUE(cmd.wait_import(p["id"]));
    const Json listed = list()[0];
    // updatedAt is set only by a successful import, so it stays null here.
    EXPECT_EQ(listed["lastError"], "unknown playlist kind autre");
    EXPECT_TRUE(listed["updatedAt"].is_null());
    const auto events = cmd.app.progress_events();
    ASSERT_FALSE(events.empty());
    // The closing progress event of a failed run has stage "error", done true, both counters at 0,
    // a fixed user-facing message and the raw error text.
    EXPECT_EQ(events.back().dump(),
              Json({{"playlistId", p["id"]}, {"stage", "error"}, {"message", "Échec de la mise à jour"},
                    {"current", 0}, {"total", 0}, {"done", true}, {"error", "unknown playlist kind autre"}})
                  .dump());
}

// The new sortOrder is the highest existing value plus one. After forcing 5, the next playlist
// gets 6. Once the table is empty, numbering restarts at 1.
TEST_F(Playlists, SortOrderFollowsTheHighestAndRestartsWhenEmpty) {
    const Json a = add(Json{{"name", "A"}, {"kind", "autre"}});
    EXPECT_EQ(a["sortOrder"], 1);
    cmd.app.exec("UPDATE playlists SET sort_order=5");
    const Json b = add(Json{{"name", "B"}, {"kind", "autre"}});
    EXPECT_EQ(b["sortOrder"], 6);
    for (const Json& p : {a, b}) {
        // Each failed import is awaited before its playlist is deleted. A successful
        // delete_playlist replies null.
        cmd.wait_import(p["id"]);
        EXPECT_TRUE(cmd.ok("delete_playlist", Json{{"id", p["id"]}}).is_null());
    }
    EXPECT_EQ(list(), Json::array());
    EXPECT_EQ(add(Json{{"name", "C"}, {"kind", "autre"}})["sortOrder"], 1);
}

// Argument parsing refuses a missing name or a non-string kind, and no row is written (see the
// final count).
TEST_F(Playlists, AddRefusesARequestWithoutNameOrKind) {
    EXPECT_EQ(cmd.error("add_playlist", Json{{"req", Json{{"kind", "m3u"}}}}),
              "invalid args `req` for command `add_playlist`: missing field `name`");
    // rfind(prefix, 0) == 0 checks only the message's prefix. The text after it for a wrongly
    // typed field is not pinned here.
    EXPECT_EQ(cmd.error("add_playlist", Json{{"req", Json{{"name", "x"}, {"kind", 3}}}}).rfind("invalid args `req`", 0),
              0u);
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM playlists"), 0);
}

// The rows are inserted directly. Listing orders by sort_order, then added_at: first (0, 300),
// early (1, 100), late (1, 200).
TEST_F(Playlists, ListOrdersByPositionThenAgeAndShowsTheProfilesHiddenLists) {
    cmd.app.exec(R"(INSERT INTO playlists(id, name, kind, added_at, sort_order, prefs_json) VALUES
        ('late','L','m3u',200,1,'{"hiddenLiveGroups":["g1"]}'), ('early','E','m3u',100,1,'{}'), ('first','F','m3u',300,0,'{}');
        INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES ('late::1','late','1','a','a',1);)");
    Json l = list();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0]["id"], "first");
    EXPECT_EQ(l[1]["id"], "early");
    EXPECT_EQ(l[2]["id"], "late");
    // liveCount counts live_channels rows by playlist_id; here that is the single row inserted for
    // 'late'.
    EXPECT_EQ(l[2]["liveCount"], 1);
    EXPECT_EQ(l[2]["prefs"]["hiddenLiveGroups"], Json::array({"g1"}));

    // This makes a new non-main profile "kid" the current one. The prefs_json lists stay on the
    // row but are not shown for it.
    update_settings(*cmd.app.state().settings, [](Settings& s) {
        s.profiles.list.push_back(Profile{"kid", "Enfant", "user", std::nullopt, false, 0});
        s.profiles.current = "kid";
    });
    l = list();
    // kid has nothing stored yet, so the listing shows an empty list rather than falling back to
    // g1.
    EXPECT_EQ(l[2]["prefs"]["hiddenLiveGroups"], Json::array());  // never the main profile's lists
}

// The fixture holds one Xtream playlist "P" with edited_at forced to 1, the main profile hiding
// "main-g", and an enabled provider guide source.
class EditPlaylist : public Playlists {
protected:
    EditPlaylist() {
        cmd.app.add_playlist("P", "xtream", "http://a", "u", "p");
        cmd.app.exec("UPDATE playlists SET edited_at=1, prefs_json=json_set(prefs_json,'$.hiddenLiveGroups',json('[\"main-g\"]'));"
                     "INSERT INTO epg_sources(id, playlist_id, name, url, enabled) VALUES('P:provider','P','Fournisseur','http://a/xmltv.php',1)");
    }
    // P is the only row, so it is always element 0.
    Json stored() { return list()[0]; }
    // update_playlist takes the whole playlist object under "playlist" and replies with the row as
    // reloaded after saving.
    Json save(const Json& p) { return cmd.ok("update_playlist", Json{{"playlist", p}}); }
    std::string edited_at() { return cmd.app.text("SELECT edited_at FROM playlists WHERE id='P'"); }
};

// Each case changes one field of a fresh copy of the stored playlist, saves it, and checks whether
// edited_at moved away from 1.
TEST_F(EditPlaylist, EditedAtMovesOnlyForConnectionDataOrPosition) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        bool touches;
    };
    const std::vector<Case> cases = {
        {"name", [](Json& p) { p["name"] = "Nouveau"; }, true},
        {"password", [](Json& p) { p["password"] = "autre"; }, true},
        {"user agent set", [](Json& p) { p["userAgent"] = "VLC"; }, true},
        {"sort order", [](Json& p) { p["sortOrder"] = 9; }, true},
        {"m3u path", [](Json& p) { p["m3uPath"] = "/tmp/x.m3u"; }, false},
        {"preferences", [](Json& p) { p["prefs"]["catchupMode"] = "shift"; }, false},
        {"counts and kind", [](Json& p) { p["kind"] = "m3u"; p["liveCount"] = 99; }, false},
    };
    for (const Case& c : cases) {
        // Resetting edited_at on every pass keeps one case's touch from showing in the next case's
        // check.
        cmd.app.exec("UPDATE playlists SET edited_at=1");
        Json p = stored();
        c.change(p);
        const Json saved = save(p);
        // Any value other than "1" means the save wrote a new edited_at.
        EXPECT_EQ(edited_at() != "1", c.touches) << c.what;
        // kind and the counts sent in the request are ignored; the reply carries the stored
        // values.
        EXPECT_EQ(saved["kind"], "xtream") << c.what;  // the stored kind never changes
        EXPECT_EQ(saved["liveCount"], 0) << c.what;
    }
    // Changes that leave edited_at alone are still saved.
    EXPECT_EQ(stored()["prefs"]["catchupMode"], "shift");
    EXPECT_EQ(stored()["m3uPath"], "/tmp/x.m3u");
}

// With the main profile current, hidden lists go into prefs_json and kv stays empty. For another
// profile they go under kv key p:<profile>:hidden_categories:<playlist id>.
TEST_F(EditPlaylist, HiddenListsOfAnotherProfileGoToItsOwnKey) {
    Json p = stored();
    p["prefs"]["hiddenLiveGroups"] = Json::array({"main-2"});
    p["prefs"]["favoriteOrder"] = Json::array({"P::1"});
    save(p);
    EXPECT_EQ(stored()["prefs"]["hiddenLiveGroups"], Json::array({"main-2"}));
    // Zero kv rows: saving the main profile's lists wrote nothing to kv.
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM kv"), 0);

    update_settings(*cmd.app.state().settings, [](Settings& s) {
        s.profiles.list.push_back(Profile{"kid", "Enfant", "user", std::nullopt, false, 0});
        s.profiles.current = "kid";
    });
    p = stored();
    EXPECT_EQ(p["prefs"]["hiddenLiveGroups"], Json::array());
    p["prefs"]["hiddenLiveGroups"] = Json::array({"kid-g"});
    p["prefs"]["hiddenSeriesCategories"] = Json::array({"s1"});
    p["prefs"]["favoriteOrder"] = Json::array({"P::2"});
    const Json saved = save(p);
    EXPECT_EQ(saved["prefs"]["hiddenLiveGroups"], Json::array({"kid-g"}));
    // The stored value always holds all three kinds. movie is [] because only live and series were
    // set.
    EXPECT_EQ(cmd.app.text("SELECT value FROM kv WHERE key='p:kid:hidden_categories:P'"),
              R"({"live":["kid-g"],"movie":[],"series":["s1"]})");
    // The row keeps the main profile's lists; other preferences are shared.
    EXPECT_EQ(cmd.app.text("SELECT json_extract(prefs_json,'$.hiddenLiveGroups') FROM playlists"), R"(["main-2"])");
    // favoriteOrder is not kept per profile, so kid's save overwrites the row's value.
    EXPECT_EQ(cmd.app.text("SELECT json_extract(prefs_json,'$.favoriteOrder') FROM playlists"), R"(["P::2"])");

    // An id with no row: the profile's key is written, then the reload fails.
    Json ghost = p;
    ghost["id"] = "ghost";
    ghost["epgUrl"] = nullptr;
    EXPECT_EQ(cmd.error("update_playlist", Json{{"playlist", ghost}}), "playlist not found");
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM kv WHERE key='p:kid:hidden_categories:ghost'"), 1);
    // The update creates no playlist row.
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM playlists"), 1);
}

// A non-blank epgUrl creates or updates source "<id>:manual" with a trimmed url. A blank one
// removes it. providerEpgEnabled sets the provider source's enabled flag.
TEST_F(EditPlaylist, GuideSourcesFollowTheAddressAndTheProviderSwitch) {
    Json p = stored();
    p["epgUrl"] = " http://guide/a.xml ";
    p["prefs"]["providerEpgEnabled"] = false;
    save(p);
    EXPECT_EQ(cmd.app.rows("SELECT id, url, enabled FROM epg_sources ORDER BY id"),
              (std::vector<std::string>{"P:manual|http://guide/a.xml|1", "P:provider|http://a/xmltv.php|0"}));
    p["epgUrl"] = "   ";
    p["prefs"]["providerEpgEnabled"] = true;
    save(p);
    EXPECT_EQ(cmd.app.rows("SELECT id, enabled FROM epg_sources"), (std::vector<std::string>{"P:provider|1"}));

    // No row and a guide address: the manual source cannot reference it.
    p["id"] = "ghost";
    p["epgUrl"] = "http://guide/b.xml";
    EXPECT_NE(cmd.error("update_playlist", Json{{"playlist", p}}).find("FOREIGN KEY"), std::string::npos);
    Json missing = stored();
    // prefs is a required field of the playlist object.
    missing.erase("prefs");
    EXPECT_EQ(cmd.error("update_playlist", Json{{"playlist", missing}}),
              "invalid args `playlist` for command `update_playlist`: missing field `prefs`");
}

// Three playlists share the tables. kv holds keys for X together with near misses: another id, a
// lowercase x, XX, order:X:cat1 and unrelated keys.
TEST_F(Playlists, DeleteRemovesEverythingKeptForThePlaylistAndNothingElse) {
    cmd.app.add_playlist("X", "xtream", "http://a", "u", "p");
    cmd.app.add_playlist("Y", "xtream", "http://a", "u", "p");
    cmd.app.add_playlist("%", "m3u", std::nullopt, std::nullopt, std::nullopt);
    cmd.app.exec(R"(
        INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES
          ('X::1','X','1','Un','un',1), ('Y::1','Y','1','Un','un',1);
        INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, seq) VALUES ('X::s','X','s','S','s',1);
        INSERT INTO vod_episodes(id, series_id, playlist_id, episode_id, season, episode, title) VALUES ('X::e','X::s','X','e',1,1,'E');
        INSERT INTO epg_sources(id, playlist_id, name, url) VALUES ('X:provider','X','p','u');
        INSERT INTO favorites(profile_id, item_id, kind, playlist_id, added_at) VALUES ('main','X::1','live','X',1), ('kid','X::1','live','X',1);
        INSERT INTO search_index(item_id, kind, playlist_id, name, extra) VALUES ('X::1','live','X','Un',''), ('Y::1','live','Y','Un','');
        INSERT INTO kv(key, value) VALUES
          ('stalker_token:X','t'), ('xtream_account:X','{}'), ('p:kid:hidden_categories:X','{}'), ('hidden:X','[]'),
          ('order:X:cat1','[]'), ('stalker_token:Y','t'), ('stalker_token:x','t'), ('xtream_account:XX','{}'),
          ('a:b:c','1'), ('token:%','1');)");
    EXPECT_TRUE(cmd.ok("delete_playlist", Json{{"id", "X"}}).is_null());
    for (const char* table : {"live_channels", "vod_series", "vod_episodes", "epg_sources", "favorites", "search_index"})
        EXPECT_EQ(cmd.app.count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE playlist_id='X'"), 0) << table;
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM search_index WHERE playlist_id='Y'"), 1);
    // The keys removed are exactly the four ending in ":X". order:X:cat1, stalker_token:x and
    // xtream_account:XX stay.
    EXPECT_EQ(cmd.app.rows("SELECT key FROM kv ORDER BY key"),
              (std::vector<std::string>{"a:b:c", "order:X:cat1", "stalker_token:Y", "stalker_token:x", "token:%",
                                        "xtream_account:XX"}));

    // Ids come back from backup files: "%" is an id, never a wildcard.
    EXPECT_TRUE(cmd.ok("delete_playlist", Json{{"id", "%"}}).is_null());
    EXPECT_EQ(cmd.app.rows("SELECT key FROM kv ORDER BY key"),
              (std::vector<std::string>{"a:b:c", "order:X:cat1", "stalker_token:Y", "stalker_token:x",
                                        "xtream_account:XX"}));
    // Deleting again is no error.
    EXPECT_TRUE(cmd.ok("delete_playlist", Json{{"id", "X"}}).is_null());
    // Only Y is left.
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM playlists"), 1);
}

// Each case calls test_playlist_connection. The final check shows that no case stores anything.
TEST_F(Playlists, ConnectionTestAnswersWhatTheSourceSays) {
    fake::M3uHost m3u(server);
    // The reply counts 4 entries for three channels, one per "#EXTINF" occurrence, including the
    // one inside the title "Deux #EXTINF".
    m3u.list("/ok.m3u", "#EXTM3U\n#EXTINF:-1,Un\nhttp://a/1\n#EXTINF:-1,Deux #EXTINF\nhttp://a/2\n#EXTINF:-1,Trois\nhttp://a/3\n");
    m3u.list("/page.html", "<html><body>Bienvenue</body></html>");
    // One redirect before the body; the case expects it to be followed. This list also has no
    // #EXTM3U header and still counts 1.
    server.set_faults("/moved.m3u", testing::faults_of([](Faults& f) { f.redirects = 1; }));
    m3u.list("/moved.m3u", "#EXTINF:-1,Un\nhttp://a/1\n");
    // A local file holding HTML answers ok with 0 entries, whereas HTML served over HTTP is
    // refused.
    const std::string html_file = (cmd.app.dir() / "page.m3u").string();
    std::ofstream(html_file) << "<html></html>";

    struct Case {
        Json req;
        bool ok;
        std::string answer;  // the error text, or the reply's JSON
    };
    // Kind matching is case-sensitive ("Xtream" is refused). An empty m3uUrl falls through to
    // m3uPath, and with neither given the request is refused.
    const std::vector<Case> cases = {
        {xtream_req(server), true, ""},
        {Json{{"name", "x"}, {"kind", "xtream"}, {"serverUrl", server.url("")}, {"username", "user"}, {"password", "bad"}},
         false, "Xtream login refused (bad username or password)"},
        {Json{{"name", "x"}, {"kind", "Xtream"}}, false, "type inconnu"},
        {Json{{"name", "x"}, {"kind", "m3u"}, {"m3uUrl", server.url("/ok.m3u")}}, true, R"({"entries":4})"},
        {Json{{"name", "x"}, {"kind", "m3u"}, {"m3uUrl", server.url("/moved.m3u")}}, true, R"({"entries":1})"},
        {Json{{"name", "x"}, {"kind", "m3u"}, {"m3uUrl", server.url("/page.html")}}, false,
         "Le contenu n'est pas une liste M3U"},
        {Json{{"name", "x"}, {"kind", "m3u"}, {"m3uUrl", server.url("/missing.m3u")}}, false, "HTTP 404"},
        {Json{{"name", "x"}, {"kind", "m3u"}, {"m3uUrl", ""}, {"m3uPath", html_file}}, true, R"({"entries":0})"},
        {Json{{"name", "x"}, {"kind", "m3u"}, {"m3uPath", (cmd.app.dir() / "none.m3u").string()}}, false,
         "No such file or directory"},
        {Json{{"name", "x"}, {"kind", "m3u"}, {"m3uUrl", ""}}, false, "URL ou fichier requis"},
    };
    for (const Case& c : cases) {
        // call returns the success flag with either the reply value or, on failure, the error
        // string.
        auto [good, value] = cmd.call("test_playlist_connection", Json{{"req", c.req}});
        EXPECT_EQ(good, c.ok) << c.req.dump() << " -> " << value.dump();
        if (!c.answer.empty()) {
            // An empty expected answer skips the text check; this covers the Xtream success, whose
            // reply is the panel's account data.
            EXPECT_EQ(good ? value.dump() : value.get<std::string>(), c.answer) << c.req.dump();
        }
        if (c.req["kind"] == "xtream" && good) {
            EXPECT_TRUE(value.contains("allowedOutputFormats"));
            // The Xtream reply must list "status" as its first key.
            EXPECT_EQ(value.begin().key(), "status");
        }
    }
    // Neither kv entries nor playlists are written by any connection test.
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM kv") + cmd.app.count("SELECT COUNT(*) FROM playlists"), 0);
}

// If only the account-info call fails, the reply is a null success. A handshake that returns no
// token is an error.
TEST_F(Playlists, StalkerConnectionTestAnswersNullWhenOnlyTheAccountCallFails) {
    fake::StalkerPortal portal(server);
    portal.set_js("account_info:get_main_info", Json{{"phone", "123"}, {"end_date", "2030-01-01"}});
    const Json req{{"name", "s"}, {"kind", "stalker"}, {"serverUrl", portal.portal_url()},
                   {"macAddress", "00:1A:79:AB:CD:EF"}};
    EXPECT_EQ(cmd.ok("test_playlist_connection", Json{{"req", req}})["phone"], "123");
    // The immediately invoked lambda builds a 500 reply for the account-info call.
    portal.set_reply("account_info:get_main_info", [] {
        fake::Reply r;
        r.status = 500;
        r.body = "oops";
        return r;
    }());
    EXPECT_TRUE(cmd.ok("test_playlist_connection", Json{{"req", req}}).is_null());
    portal.set_handshake_without_token(true);
    EXPECT_EQ(cmd.error("test_playlist_connection", Json{{"req", req}}), "Stalker handshake returned no token");
}

// An unknown id is refused, and is_refreshing answers false for it rather than failing.
TEST_F(Playlists, RefreshChecksThePlaylistAndHonoursWithEpg) {
    EXPECT_EQ(cmd.error("refresh_playlist", Json{{"id", "nope"}, {"withEpg", true}}), "playlist not found");
    EXPECT_FALSE(cmd.ok("is_refreshing", Json{{"id", "nope"}}).get<bool>());

    cmd.app.add_playlist("P", "xtream", server.url(""), "user", "pass");
    EXPECT_TRUE(cmd.ok("refresh_playlist", Json{{"id", "P"}, {"withEpg", false}}).is_null());
    ASSERT_TRUE(cmd.wait_import("P"));

    cmd.app.clear_events();
    // With withEpg omitted the command still succeeds, and the run is awaited like the one before.
    EXPECT_TRUE(cmd.ok("refresh_playlist", Json{{"id", "P"}}).is_null());  // withEpg absent reads as true
    ASSERT_TRUE(cmd.wait_import("P"));
}

// startup_import_due takes a policy, an interval in hours, the last update time and now. daily
// with 24 h becomes due at 24 h or when never imported. 2days becomes due at 48 h with 24 h and at
// 72 h with 72 h. An interval of 0 behaves as one hour (3599 s is not due, 3600 s is).
TEST(StartupPolicy, ImportDueByPolicyAndInterval) {
    constexpr std::int64_t now = 1'000'000'000, h = 3600;
    struct Case {
        const char* policy;
        std::uint32_t hours;
        std::optional<std::int64_t> age;  // none: never imported
        bool due;
    };
    const std::vector<Case> cases = {
        {"daily", 24, std::nullopt, true},   {"daily", 24, 3 * h, false},   {"daily", 24, 24 * h, true},
        {"weekly", 24, 23 * h, false},       {"always", 24, 1, true},       {"2days", 24, 47 * h, false},
        {"2days", 24, 48 * h, true},         {"2days", 72, 71 * h, false},  {"2days", 72, 72 * h, true},
        {"daily", 0, 3599, false},           {"daily", 0, h, true},
    };
    for (const Case& c : cases) {
        // The age becomes an update time of now - age; none stands for a playlist never imported.
        const std::optional<std::int64_t> updated = c.age ? std::optional<std::int64_t>(now - *c.age) : std::nullopt;
        EXPECT_EQ(startup_import_due(c.policy, c.hours, updated, now), c.due) << c.policy << " " << c.hours;
    }
    // 172800 s is 48 h, and 3600 s is the one-hour floor seen for daily with 0.
    EXPECT_EQ(startup_guide_max_age("2days", 24), 172800);
    EXPECT_EQ(startup_guide_max_age("daily", 0), 3600);
}

// P was imported 3 h ago and its provider guide was updated 1 h ago.
TEST_F(Playlists, StartupRefreshRunsWhatIsDue) {
    cmd.app.add_playlist("P", "xtream", server.url(""), "user", "pass");
    cmd.app.exec("UPDATE playlists SET updated_at=strftime('%s','now')-3*3600;"
                 "INSERT INTO epg_sources(id, playlist_id, name, url, last_update) VALUES"
                 " ('P:provider','P','p','u',strftime('%s','now')-3600)");
    EXPECT_EQ(cmd.error("startup_refresh", Json{{"playlistId", "nope"}}), "playlist not found");
    // A false reply means nothing was started for P.
    EXPECT_FALSE(cmd.ok("startup_refresh", Json{{"playlistId", "P"}}).get<bool>());  // daily, all fresh

    // A stale guide source alone: the guide refresh runs, the import does not.
    cmd.app.exec("UPDATE epg_sources SET last_update=NULL");
    EXPECT_TRUE(cmd.ok("startup_refresh", Json{{"playlistId", "P"}}).get<bool>());
    // Once any event for P arrives, the trail holds only the closing event, with no import stages.
    ASSERT_TRUE(CommandApp::wait_until([&] { return !cmd.trail("P").empty(); }));
    EXPECT_EQ(cmd.trail("P"), (std::vector<std::string>{"startup:refresh"}));

    // "always" while an import runs answers false; once free, imports and forces the guide.
    update_settings(*cmd.app.state().settings, [](Settings& s) { s.startup_refresh = "always"; });
    {
        // busy holds P's refreshing mark until this block closes, so startup_refresh meets a
        // running import.
        auto busy = try_mark_refreshing(cmd.app.state(), "P");
        EXPECT_FALSE(cmd.ok("startup_refresh", Json{{"playlistId", "P"}}).get<bool>());
    }
    cmd.app.clear_events();
    EXPECT_TRUE(cmd.ok("startup_refresh", Json{{"playlistId", "P"}}).get<bool>());
    ASSERT_TRUE(CommandApp::wait_until([&] {
        auto t = cmd.trail("P");
        return !t.empty() && t.back() == "startup:refresh";
    }));
    const auto trail = cmd.trail("P");
    // The import's own closing events come before startup:refresh.
    EXPECT_EQ(std::vector<std::string>(trail.end() - 3, trail.end()),
              (std::vector<std::string>{"done", "playlist:updated", "startup:refresh"}));

    // A failed start-up import still ends with "startup:refresh", without a guide refresh.
    panel.set_login(Json{{"user_info", Json{{"auth", 0}}}});
    cmd.app.clear_events();
    EXPECT_TRUE(cmd.ok("startup_refresh", Json{{"playlistId", "P"}}).get<bool>());
    ASSERT_TRUE(CommandApp::wait_until([&] {
        auto t = cmd.trail("P");
        return !t.empty() && t.back() == "startup:refresh";
    }));
    // end()[-2] is the entry just before the closing startup:refresh, which must be the run's
    // "error" stage.
    EXPECT_EQ(cmd.trail("P").end()[-2], "error");
}

}  // namespace
}  // namespace orvane
