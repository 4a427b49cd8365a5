// The playlist record: preferences text, row mapping, hidden categories.
#include <gtest/gtest.h>

#include "commands/playlist_commands.h"
#include "core/db.h"
#include "core/kv.h"
#include "fakes/test_app.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "jobs/jobs_state.h"
#include "providers/xtream/xtream.h"

namespace orvane {
namespace {

TEST(PlaylistPrefs, StoredTextReadsWithMissingKeyValues) {
    fake::TestApp app;
    struct C { const char* prefs; bool live; const char* format; const char* catchup; };
    // Any flaw anywhere in the text drops the whole record to its defaults: live off, format
    // "auto", no catchup mode. This covers bad JSON, a null value, a repeated key, and a negative
    // or fractional maxConnections. An empty format string also reads as "auto".
    const C cases[] = {
        {"{}", false, "auto", ""},
        {"not json", false, "auto", ""},
        {R"({"liveEnabled":null,"moviesEnabled":true})", false, "auto", ""},  // unreadable as a whole
        {R"({"liveEnabled":true,"xtreamLiveFormat":"","catchupMode":""})", true, "auto", ""},
        {R"({"liveEnabled":true,"liveEnabled":false})", false, "auto", ""},     // key given twice
        {R"({"liveEnabled":true,"maxConnections":-1})", false, "auto", ""},
        {R"({"liveEnabled":true,"maxConnections":2.5})", false, "auto", ""},
        {R"({"liveEnabled":true,"xtreamLiveFormat":"ts","catchupMode":"shift","extra":1})", true, "ts", "shift"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own playlist id, p0, p1 and so on, so the rows never clash.
        const std::string id = "p" + std::to_string(n++);
        app.add_playlist(id, "m3u", std::nullopt, std::nullopt, std::nullopt, c.prefs);
        const Playlist p = load_playlist(*app.state().db, id);
        EXPECT_EQ(p.prefs.live_enabled, c.live) << c.prefs;
        EXPECT_EQ(p.prefs.xtream_live_format, c.format) << c.prefs;
        EXPECT_EQ(p.prefs.catchup_mode, c.catchup) << c.prefs;
        EXPECT_FALSE(p.prefs.provider_epg_enabled) << c.prefs;
    }
    const auto zero = parse_playlist_prefs(R"({"maxConnections":0})");
    // Zero is a valid maxConnections and is kept as 0, unlike -1 or 2.5.
    EXPECT_EQ(zero.max_connections, 0u);
    // The writer emits the sixteen keys in their order and drops unknown ones.
    EXPECT_EQ(playlist_prefs_to_json(parse_playlist_prefs(fake::TestApp::default_prefs_json())),
              fake::TestApp::default_prefs_json());
}

// Checks the exact key order of the JSON row, that a missing password is null, and that
// playlist_from_value reads serverUrl back.
TEST(PlaylistRecord, RowJsonAndLookups) {
    fake::TestApp app;
    app.add_playlist("x1", "xtream", "http://h", "u", std::nullopt);
    const Playlist p = load_playlist(*app.state().db, "x1");
    const Json v = playlist_to_value(p);
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "kind", "serverUrl", "username", "password", "m3uUrl",
                                              "m3uPath", "epgUrl", "macAddress", "userAgent", "addedAt", "updatedAt",
                                              "lastError", "sortOrder", "prefs", "liveCount", "movieCount",
                                              "seriesCount", "remoteId"}));
    EXPECT_TRUE(v["password"].is_null());
    EXPECT_EQ(playlist_from_value(v).server_url, "http://h");
    try {
        // An unknown id throws with the message "playlist not found".
        load_playlist(*app.state().db, "nope");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "playlist not found");
    }
}

TEST(PlaylistRecord, EffectiveKind) {
    Playlist p;
    p.kind = "m3u";
    p.m3u_url = "http://h/get.php?username=a&password=b";
    EXPECT_EQ(effective_playlist_kind(p), "m3u");
    p.prefs.xtream_api = true;
    // An M3U playlist counts as Xtream only when xtreamApi is on and its address carries both a
    // username and a non-empty password. A stalker playlist keeps its own kind.
    EXPECT_EQ(effective_playlist_kind(p), "xtream");
    p.m3u_url = "http://h/get.php?username=a&password=";
    EXPECT_EQ(effective_playlist_kind(p), "m3u");
    p.kind = "stalker";
    EXPECT_EQ(effective_playlist_kind(p), "stalker");
}

TEST(PlaylistRecord, HiddenCategoriesByProfile) {
    fake::TestApp app;
    PlaylistPrefs prefs;
    prefs.hidden_live_groups = {"main-hidden"};
    auto conn = app.state().db->lock();
    struct C { const char* profile; std::vector<std::string> live; };
    // Overrides are stored per profile under "p:<profile>:hidden_categories:<playlist>".
    kv_set(*conn, "p:kid1:hidden_categories:P", R"({"live":["9"]})");
    kv_set(*conn, "p:kid2:hidden_categories:P", "not json");
    // "main" keeps the preferences' own list. kid1 takes its stored list, kid2's unreadable text
    // and kid3's missing entry both give an empty list, and "Kid1" and the 25-letter name keep the
    // preferences' list.
    for (const C& c : {C{"main", {"main-hidden"}}, C{"kid1", {"9"}}, C{"kid2", {}}, C{"kid3", {}},
                       C{"Kid1", {"main-hidden"}}, C{"abcdefghijklmnopqrstuvwxy", {"main-hidden"}}}) {
        PlaylistPrefs copy = prefs;
        load_hidden_categories(*conn, c.profile, "P", copy);
        EXPECT_EQ(copy.hidden_live_groups, c.live) << c.profile;
        // kid1's override has no movie list, so its hidden movie categories come out empty.
        if (std::string(c.profile) == "kid1") EXPECT_TRUE(copy.hidden_movie_categories.empty());
    }
}

TEST(PlaylistCommands, ListPlaylistsCountsRowsInOrder) {
    fake::TestApp app;
    // With no playlists the command returns an empty JSON array, not null.
    EXPECT_EQ(cmd_list_playlists(app.state(), Args()), Json::array());
    app.add_playlist("b", "xtream", "http://h", "u", "p");
    app.add_playlist("a", "m3u", std::nullopt, std::nullopt, std::nullopt);
    // Gives b sort_order 1, so a comes first in the list. b gets 2 live channels, no movies and 1
    // series to count.
    app.exec("UPDATE playlists SET sort_order=1 WHERE id='b'");
    app.exec("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES "
             "('b::1','b','1','x','x',0),('b::2','b','2','y','y',1)");
    app.exec("INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, seq) VALUES ('b::3','b','3','s','s',0)");
    const Json list = cmd_list_playlists(app.state(), Args());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "a");
    EXPECT_EQ(list[1]["liveCount"], 2);
    EXPECT_EQ(list[1]["movieCount"], 0);
    EXPECT_EQ(list[1]["seriesCount"], 1);

    Args args;
    args.set_json("id", "b");
    EXPECT_EQ(cmd_is_refreshing(app.state(), args), false);
    // cmd_is_refreshing answers from the refreshing set in the jobs state, so adding "b" there
    // turns it true.
    jobs_state(app.state()).refreshing.insert("b");
    EXPECT_EQ(cmd_is_refreshing(app.state(), args), true);
}

}  // namespace
}  // namespace orvane
