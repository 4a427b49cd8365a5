// Play addresses of live channels, films and episodes against a real
// database file and, for portals, the fake portal on 127.0.0.1.
#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/db.h"
#include "core/kv.h"
#include "fakes/error_text.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"
#include "fakes/test_app.h"
#include "playback/play_fixtures.h"
#include "playback/playback.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

using fake::error_of;
using fake::FakeServer;
using fake::StalkerPortal;
using fake::TestApp;
using namespace play_test;

// Each case builds its own playlist and one channel with stream id 7, and checks only the address
// ending. As the cases show, a format argument that is present wins over the playlist's
// xtreamLiveFormat: "ts" with format "m3u8" gives .m3u8. Any other format given, including "HLS",
// "mpegts" and "", gives .ts. Without a format, "m3u8" and "hls" give .m3u8, while "auto" and ""
// give .ts.
TEST(LiveAddress, XtreamFormatWords) {
    TestApp app;
    struct Case {
        std::string kind;
        std::string prefs;  // extra prefs members
        std::optional<std::string> m3u_url;
        std::optional<std::string> format;
        std::string ending;
    };
    // The M3U cases get no server address of their own, yet they expect the panel.example:8080
    // host. The server and the account are therefore taken from this list address.
    const std::string list = "http://panel.example:8080/get.php?username=a%20b&password=p%26q&type=m3u_plus";
    const std::vector<Case> cases = {
        {"xtream", R"("xtreamLiveFormat":"auto")", std::nullopt, std::nullopt, ".ts"},
        {"xtream", R"("xtreamLiveFormat":"m3u8")", std::nullopt, std::nullopt, ".m3u8"},
        {"xtream", R"("xtreamLiveFormat":"hls")", std::nullopt, std::nullopt, ".m3u8"},
        {"xtream", R"("xtreamLiveFormat":"ts")", std::nullopt, std::string("m3u8"), ".m3u8"},
        {"xtream", R"("xtreamLiveFormat":"m3u8")", std::nullopt, std::string("HLS"), ".ts"},
        {"xtream", R"("xtreamLiveFormat":"m3u8")", std::nullopt, std::string("MPEGTS"), ".ts"},
        {"xtream", R"("xtreamLiveFormat":"m3u8")", std::nullopt, std::string("mpegts"), ".ts"},
        {"xtream", R"("xtreamLiveFormat":"m3u8")", std::nullopt, std::string(""), ".ts"},
        {"xtream", R"("xtreamLiveFormat":"")", std::nullopt, std::nullopt, ".ts"},
        // An M3U list that answers the Xtream API: "auto" looks at the list address.
        {"m3u", R"("xtreamApi":true)", list + "&output=HLS", std::nullopt, ".m3u8"},
        {"m3u", R"("xtreamApi":true)", list + "&output=m3u8&output=ts", std::nullopt, ".m3u8"},
        {"m3u", R"("xtreamApi":true)", list + "&output=mpegts", std::nullopt, ".ts"},
        {"m3u", R"("xtreamApi":true)", list, std::nullopt, ".ts"},
        {"m3u", R"("xtreamApi":true)", list + "&output=hls", std::string("auto"), ".m3u8"},
        {"m3u", R"("xtreamApi":true)", list + "&output=flv", std::nullopt, ".ts"},
    };
    // Playlists pile up in the one database, so a counter gives each case distinct ids: p1::7,
    // p2::7 and so on.
    int n = 0;
    for (const auto& c : cases) {
        const std::string pl = "p" + std::to_string(++n);
        // Only Xtream playlists get a server address. The credentials are stored raw as "a b" and
        // "p&q", so the expected address shows them percent-encoded.
        app.add_playlist(pl, c.kind, c.kind == "xtream" ? std::optional<std::string>("http://panel.example:8080/")
                                                        : std::nullopt,
                         std::string("a b"), std::string("p&q"), prefs_with(c.prefs), std::nullopt, c.m3u_url);
        add_channel(app, pl + "::7", pl, "7", std::nullopt, std::nullopt);
        // The format argument is passed through unchanged, and may be null or empty.
        const auto s = resolve_live_stream(app.state(), pl + "::7", c.format);
        // The trace prints "(null)" for a missing format, so it can be told apart from an empty
        // one.
        SCOPED_TRACE(c.prefs + " " + c.format.value_or("(null)") + " " + c.m3u_url.value_or(""));
        // "a b" becomes a%20b and "p&q" becomes p%26q, for both the Xtream and the M3U kinds.
        EXPECT_EQ(s.url, "http://panel.example:8080/live/a%20b/p%26q/7" + c.ending);
        EXPECT_EQ(s.kind, "live");
        EXPECT_EQ(s.title, "Chaîne 7");
        EXPECT_TRUE(s.headers.empty());
    }
}

// The channel's userAgent is used only while the playlist's own user_agent column is unset. Once
// that column holds "ListAgent", it takes precedence over "ChannelAgent".
TEST(LiveAddress, XtreamIdentityAndAccountErrors) {
    TestApp app;
    app.add_playlist("x", "xtream", std::string("http://panel.example"), std::string("u"), std::string("p"),
                     prefs_with(R"("httpReferer":"http://ref.example/")"));
    add_channel(app, "x::1", "x", "1", std::nullopt, R"({"userAgent":"ChannelAgent"})");
    auto s = resolve_live_stream(app.state(), "x::1", std::nullopt);
    EXPECT_EQ(s.user_agent, "ChannelAgent");
    // The referer comes from the playlist's httpReferer pref, because the channel names none.
    EXPECT_EQ(s.referer, "http://ref.example/");

    app.exec("UPDATE playlists SET user_agent='ListAgent' WHERE id='x'");
    EXPECT_EQ(resolve_live_stream(app.state(), "x::1", std::nullopt).user_agent, "ListAgent");

    // An Xtream playlist with no server address cannot build an address at all, so the call fails
    // rather than producing a relative path.
    app.add_playlist("nosrv", "xtream", std::nullopt, std::string("u"), std::string("p"));
    add_channel(app, "nosrv::1", "nosrv", "1", std::nullopt, std::nullopt);
    EXPECT_EQ(error_of([&] { resolve_live_stream(app.state(), "nosrv::1", std::nullopt); }), "missing server url");
}

// Per-channel extras are validated one header at a time. Only ["X-One","1"] and ["X-Two","2"]
// survive. The rest are dropped: a lone name, a number, a name with a space, a value holding
// CR/LF, and one holding NUL. The three-element entry is also dropped even though its first two
// strings are valid.
TEST(LiveAddress, M3uHeadersRefererAndUserAgent) {
    TestApp app;
    app.add_playlist("m", "m3u", std::nullopt, std::nullopt, std::nullopt,
                     prefs_with(R"("httpReferer":"http://list-ref/")"));
    app.state().settings->update([](Settings& s) { s.user_agent = "GlobalAgent/1"; });
    add_channel(app, "m::1", "m", "1", std::string("http://cdn.example/1.m3u8"),
                R"({"headers":[["X-One","1"],["alone"],5,["X-Two","2","extra"],["Bad Name","v"],)"
                R"(["X-Three","a\r\nInjected: 1"],["X-Four","nul\u0000"]],"referer":"http://chan-ref/",)"
                R"("userAgent":"ChannelAgent"})");
    auto s = resolve_live_stream(app.state(), "m::1", std::nullopt);
    EXPECT_EQ(s.url, "http://cdn.example/1.m3u8");
    EXPECT_EQ(s.headers, (std::vector<std::string>{"X-One: 1", "X-Two: 2"}));
    // The channel's referer takes precedence over the playlist's httpReferer, and its agent over
    // the global "GlobalAgent/1".
    EXPECT_EQ(s.referer, "http://chan-ref/");
    EXPECT_EQ(s.user_agent, "ChannelAgent");

    // A playlist agent stored empty is passed over; without a channel agent the settings' counts.
    app.exec("UPDATE playlists SET user_agent='' WHERE id='m'");
    // Extras that are not JSON are ignored. The url is empty because the channel has no stream
    // address and an M3U playlist has no server to build one from.
    add_channel(app, "m::2", "m", "2", std::nullopt, "not json");
    s = resolve_live_stream(app.state(), "m::2", std::nullopt);
    EXPECT_EQ(s.url, "");
    // The playlist's empty user_agent does not block the fallback. With no channel agent, the
    // settings' agent is used.
    EXPECT_EQ(s.user_agent, "GlobalAgent/1");
    EXPECT_EQ(s.referer, "http://list-ref/");
    EXPECT_TRUE(s.headers.empty());

    // Texts that would break a request line are dropped.
    add_channel(app, "m::3", "m", "3", std::string("http://cdn.example/3"),
                R"({"userAgent":"Agent\r\nX-Evil: 1","referer":"http://r/\n"})");
    s = resolve_live_stream(app.state(), "m::3", std::nullopt);
    EXPECT_EQ(s.user_agent, std::nullopt);
    EXPECT_EQ(s.referer, std::nullopt);
}

TEST(LiveAddress, LookupErrorsAndAdultChannels) {
    TestApp app;
    app.add_playlist("m", "m3u", std::nullopt, std::nullopt, std::nullopt);
    // The trailing 1 marks the channel adult.
    add_channel(app, "m::adult", "m", "9", std::string("http://cdn.example/9"), std::nullopt, 1);
    EXPECT_EQ(error_of([&] { resolve_live_stream(app.state(), "m::none", std::nullopt); }), "chaîne introuvable");

    hide_adult(app, true);
    // A hidden adult channel gives exactly the same error as an unknown id, so the two cannot be
    // told apart from outside.
    EXPECT_EQ(error_of([&] { resolve_live_stream(app.state(), "m::adult", std::nullopt); }), "chaîne introuvable");
    hide_adult(app, false);
    EXPECT_EQ(resolve_live_stream(app.state(), "m::adult", std::nullopt).url, "http://cdn.example/9");

    // Foreign keys are switched off just long enough to insert a channel whose playlist "gone"
    // does not exist. This orphan has its own, longer error.
    app.exec("PRAGMA foreign_keys=OFF");
    add_channel(app, "gone::1", "gone", "1", std::nullopt, std::nullopt);
    app.exec("PRAGMA foreign_keys=ON");
    EXPECT_EQ(error_of([&] { resolve_live_stream(app.state(), "gone::1", std::nullopt); }),
              "Liste introuvable : elle a été supprimée ou remplacée, revenez à l'accueil");
}

TEST(LiveAddress, PortalTokenReuseAndOneRenewal) {
    PortalFixture f;
    // The stored stream address and the cmd in extras both carry the portal's "ffrt " form. That
    // form is sent to create_link as it stands.
    add_channel(f.app, "s::5", "s", "5", std::string("ffrt http://x/ch/5"), R"({"cmd":"ffrt http://x/ch/5"})");
    f.portal.set_js("itv:create_link", Json{{"cmd", "ffmpeg http://cdn.example/live/5?t=1"}});

    // No cached token: a handshake, the link, and nothing stored.
    auto s = resolve_live_stream(f.app.state(), "s::5", std::nullopt);
    EXPECT_EQ(s.url, "http://cdn.example/live/5?t=1");
    EXPECT_EQ(s.user_agent, std::string(
        "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 "
        "Safari/533.3"));
    // The size pins the exact default portal agent, so a stray space or character would be caught.
    EXPECT_EQ(s.user_agent->size(), 118u);
    EXPECT_EQ(s.referer, std::nullopt);
    // A handshake made when nothing was cached does not write its token to storage.
    EXPECT_EQ(f.stored_token(), std::nullopt);
    EXPECT_EQ(f.portal.requests("create_link").back().param("cmd"), "ffrt http://x/ch/5");
    EXPECT_EQ(f.portal.requests("create_link").back().param("type"), "itv");

    // The portal's current token, cached: reused without a handshake.
    f.store_token(f.portal.current_token());
    // Counts are taken before each step, so each assertion measures only the requests made by that
    // step.
    const auto handshakes = f.portal.requests("handshake").size();
    resolve_live_stream(f.app.state(), "s::5", std::nullopt);
    EXPECT_EQ(f.portal.requests("handshake").size(), handshakes);

    // A cached token the portal refuses: one handshake, stored, second link.
    f.store_token("stale");
    // After the refused link, exactly one handshake follows. Its token is stored and the link is
    // retried once.
    s = resolve_live_stream(f.app.state(), "s::5", std::nullopt);
    EXPECT_EQ(s.url, "http://cdn.example/live/5?t=1");
    EXPECT_EQ(f.portal.requests("handshake").size(), handshakes + 1);
    EXPECT_EQ(f.stored_token(), f.portal.current_token());

    // Both link requests fail: the second one's text, and no third try.
    f.portal.set_js("itv:create_link", Json{{"cmd", ""}});
    const auto links = f.portal.requests("create_link").size();
    EXPECT_EQ(error_of([&] { resolve_live_stream(f.app.state(), "s::5", std::nullopt); }),
              "create_link returned no cmd");
    // Exactly two create_link calls are made: the one with the stale or current token, and the one
    // after renewal. The error is the second one's text.
    EXPECT_EQ(f.portal.requests("create_link").size(), links + 2);

    // When renewal cannot get a token, the handshake error is reported instead of a link error.
    f.portal.set_handshake_without_token(true);
    f.store_token("stale");
    EXPECT_EQ(error_of([&] { resolve_live_stream(f.app.state(), "s::5", std::nullopt); }),
              "Stalker handshake returned no token");
}

// ?1 fills both id and series_id, and ?3 fills both name and name_folded. The is_adult flag on the
// series is the only adult marker episodes have.
void add_series(TestApp& app, const std::string& playlist, const std::string& id, const std::string& name,
                int is_adult = 0) {
    auto conn = app.state().db->lock();
    auto stmt = conn->prepare(
        "INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, is_adult, seq) "
        "VALUES(?1,?2,?1,?3,?3,?4,0)");
    stmt.bind(1, id).bind(2, playlist).bind(3, name).bind(4, is_adult);
    stmt.run();
}

// The episode_id is the text after the id's last ':'. "x::501" gives "501" and "s::e7:2:5" gives
// "5". An id without ':' makes rfind return npos, and npos + 1 is 0, so the whole id is used.
void add_episode(TestApp& app, const std::string& playlist, const std::string& id, const std::string& series,
                 int season, int episode, const std::optional<std::string>& ext,
                 const std::optional<std::string>& url) {
    auto conn = app.state().db->lock();
    auto stmt = conn->prepare(
        "INSERT INTO vod_episodes(id, series_id, playlist_id, episode_id, season, episode, title, container_ext, "
        "stream_url) VALUES(?1,?2,?3,?4,?5,?6,'Le retour',?7,?8)");
    stmt.bind(1, id).bind(2, series).bind(3, playlist).bind(4, id.substr(id.rfind(':') + 1)).bind(5, season);
    stmt.bind(6, episode).bind(7, ext).bind(8, url);
    stmt.run();
}

// As with episodes, the stream_id is the id's last ':' part, for example "x::12" gives "12". Every
// film is named 'Le film'.
void add_movie(TestApp& app, const std::string& playlist, const std::string& id, const std::optional<std::string>& ext,
               const std::optional<std::string>& url, int is_adult = 0) {
    auto conn = app.state().db->lock();
    auto stmt = conn->prepare(
        "INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, container_ext, stream_url, is_adult, "
        "seq) VALUES(?1,?2,?3,'Le film','le film',?4,?5,?6,0)");
    stmt.bind(1, id).bind(2, playlist).bind(3, id.substr(id.rfind(':') + 1)).bind(4, ext).bind(5, url);
    stmt.bind(6, is_adult);
    stmt.run();
}

TEST(VodAddress, XtreamFilmsAndEpisodes) {
    TestApp app;
    // Xtream VOD picks up the settings' agent, which these cases check on every kind.
    app.state().settings->update([](Settings& s) { s.user_agent = "GlobalAgent/1"; });
    app.add_playlist("x", "xtream", std::string("http://panel.example"), std::string("u 1"), std::string("p"));
    add_movie(app, "x", "x::10", std::nullopt, std::nullopt);
    add_movie(app, "x", "x::11", std::string(""), std::nullopt);
    add_movie(app, "x", "x::12", std::string("mkv"), std::nullopt);
    add_series(app, "x", "x::s1", "Série");
    add_episode(app, "x", "x::501", "x::s1", 3, 7, std::string("mp4"), std::nullopt);
    add_episode(app, "x", "x::502", "x::s1", 123, 4, std::nullopt, std::nullopt);

    struct Case {
        std::string kind, id, url, title;
    };
    // A null or empty container_ext falls back to .mp4. The kind string "film?" is accepted as a
    // film and echoed back unchanged. Season and episode are padded to two digits, but 123 keeps
    // all three.
    const std::vector<Case> cases = {
        {"movie", "x::10", "http://panel.example/movie/u%201/p/10.mp4", "Le film"},
        {"movie", "x::11", "http://panel.example/movie/u%201/p/11.mp4", "Le film"},
        {"film?", "x::12", "http://panel.example/movie/u%201/p/12.mkv", "Le film"},
        {"episode", "x::501", "http://panel.example/series/u%201/p/501.mp4", "Série - S03E07 Le retour"},
        {"episode", "x::502", "http://panel.example/series/u%201/p/502.mp4", "Série - S123E04 Le retour"},
    };
    for (const auto& c : cases) {
        const auto s = resolve_vod_stream(app.state(), c.kind, c.id);
        EXPECT_EQ(s.url, c.url);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.user_agent, "GlobalAgent/1");
    }
    // Lookup is by kind: a film id asked for as an episode, or the reverse, is not found.
    EXPECT_EQ(error_of([&] { resolve_vod_stream(app.state(), "movie", "x::501"); }), "film introuvable");
    EXPECT_EQ(error_of([&] { resolve_vod_stream(app.state(), "episode", "x::10"); }), "épisode introuvable");
}

TEST(VodAddress, M3uAndAdultItems) {
    TestApp app;
    app.add_playlist("m", "m3u", std::nullopt, std::nullopt, std::nullopt,
                     prefs_with(R"("httpReferer":"http://list-ref/")"));
    add_movie(app, "m", "m::1", std::nullopt, std::string("http://cdn.example/film.mkv"));
    add_movie(app, "m", "m::2", std::nullopt, std::nullopt, 1);
    add_series(app, "m", "m::s9", "Nuit", 1);
    add_episode(app, "m", "m::e9", "m::s9", 1, 1, std::nullopt, std::string("http://cdn.example/e9.mp4"));

    auto s = resolve_vod_stream(app.state(), "movie", "m::1");
    EXPECT_EQ(s.url, "http://cdn.example/film.mkv");
    // No agent is set anywhere here, and the M3U VOD result leaves it null.
    EXPECT_EQ(s.user_agent, std::nullopt);
    EXPECT_EQ(s.referer, "http://list-ref/");
    // An adult film without a stream address resolves to an empty url while adult items are shown.
    EXPECT_EQ(resolve_vod_stream(app.state(), "movie", "m::2").url, "");

    hide_adult(app, true);
    EXPECT_EQ(error_of([&] { resolve_vod_stream(app.state(), "movie", "m::2"); }), "film introuvable");
    // The episode itself carries no adult flag. It is hidden through its series "Nuit", which is
    // marked adult.
    EXPECT_EQ(error_of([&] { resolve_vod_stream(app.state(), "episode", "m::e9"); }), "épisode introuvable");
    EXPECT_EQ(resolve_vod_stream(app.state(), "movie", "m::1").url, "http://cdn.example/film.mkv");
}

TEST(VodAddress, PortalLinksAskForTheEpisodeNumber) {
    PortalFixture f;
    // The stored stream_url "/media/42.mpg" is what create_link receives as cmd.
    add_movie(f.app, "s", "s::v42", std::nullopt, std::string("/media/42.mpg"));
    add_series(f.app, "s", "s::s7", "Feuilleton");
    // The id's last part "5" is the episode number, and the stored url is passed through as cmd.
    add_episode(f.app, "s", "s::e7:2:5", "s::s7", 2, 5, std::nullopt, std::string("eyJzZWFzb24iOjJ9"));
    f.portal.set_js("vod:create_link", Json{{"cmd", "ffmpeg http://cdn.example/vod/x.mp4"}});

    auto s = resolve_vod_stream(f.app.state(), "movie", "s::v42");
    EXPECT_EQ(s.url, "http://cdn.example/vod/x.mp4");
    EXPECT_EQ(s.user_agent, std::nullopt);
    EXPECT_EQ(s.referer, std::nullopt);
    auto sent = f.portal.requests("create_link").back();
    EXPECT_EQ(sent.param("cmd"), "/media/42.mpg");
    // A film sends an empty series parameter.
    EXPECT_EQ(sent.param("series"), "");

    s = resolve_vod_stream(f.app.state(), "episode", "s::e7:2:5");
    EXPECT_EQ(s.title, "Feuilleton - S02E05 Le retour");
    sent = f.portal.requests("create_link").back();
    EXPECT_EQ(sent.param("type"), "vod");
    // An episode sends its episode number, here 5, as series, with type vod rather than itv.
    EXPECT_EQ(sent.param("series"), "5");
    EXPECT_EQ(f.stored_token(), std::nullopt);
}

// The command layer wraps the live result as JSON. The key names and order are fixed by the dump
// comparison, and a missing referer is serialised as null.
TEST(PlayAddressCommands, ReplyShapeAndArguments) {
    TestApp app;
    CommandRegistry registry;
    register_commands(registry);
    CommandDispatcher d(registry, app.shared_state());
    app.add_playlist("m", "m3u", std::nullopt, std::nullopt, std::nullopt);
    add_channel(app, "m::1", "m", "1", std::string("http://cdn.example/1.ts"), std::nullopt);

    auto [ok, value] = d.call("resolve_live_url", Json{{"channelId", "m::1"}});
    ASSERT_TRUE(ok) << value.dump();
    // No agent is set in this test, yet the live reply carries "OrvanePlayer/0.2".
    EXPECT_EQ(value.dump(),
              R"({"url":"http://cdn.example/1.ts","userAgent":"OrvanePlayer/0.2","referer":null,"headers":[],)"
              R"("title":"Chaîne 1","kind":"live"})");
    // Without an id the command fails before any lookup.
    std::tie(ok, value) = d.call("resolve_vod_url", Json{{"kind", "movie"}});
    EXPECT_FALSE(ok);
    std::tie(ok, value) = d.call("resolve_vod_url", Json{{"kind", "movie"}, {"id", "m::404"}});
    EXPECT_FALSE(ok);
    // On failure the value is the bare message string, not an object.
    EXPECT_EQ(value, "film introuvable");
}

}  // namespace
}  // namespace orvane
