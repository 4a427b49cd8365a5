// The playlist commands end to end: the built program in headless mode on a
// fresh data folder, driven over POST /ipc and followed on GET /events,
// against the fake Xtream panel, M3U host and Stalker portal.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "fakes/fake_m3u.h"
#include "fakes/fake_server.h"
#include "fakes/fake_stalker.h"
#include "fakes/fake_xtream.h"
#include "shell/test_headless_support.h"
#include "test_playlists_support.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake::FakeServer;
using fake::Faults;
using fake::StalkerPortal;
using fake::XtreamPanel;

// The program on its own XDG folders (stopped with SIGKILL at the end), with
// SQL on its database beside it.
class Program {
public:
    // The program must print its URL line within 15 s. A port of 0 means no usable line was read,
    // and the constructor throws. The database path sits under root's data folder.
    explicit Program(const fs::path& root) : process_(root) {
        const testing::ServedUrl url = testing::parse_url_line(process_.read_line(15s));
        if (url.port == 0) throw std::runtime_error("no URL line from the program");
        port = url.port;
        token = url.token;
        database_ = root / "data" / "com.tarnovelt.orvaneplayer" / "korvalink.sqlite";
    }

    // Posts the command to /ipc with the token; the body holds either "ok" or "error".
    Json call(const std::string& cmd, const Json& args = Json::object()) {
        return testing::ipc(port, token, cmd, args).body;
    }
    // After recording a failed expectation, a missing "ok" yields a null Json, so the test can go
    // on.
    Json ok(const std::string& cmd, const Json& args = Json::object()) {
        const Json reply = call(cmd, args);
        EXPECT_TRUE(reply.contains("ok")) << cmd << ": " << reply.dump();
        return reply.value("ok", Json());
    }
    // A missing "error" yields an empty string.
    std::string error(const std::string& cmd, const Json& args = Json::object()) {
        const Json reply = call(cmd, args);
        EXPECT_TRUE(reply.contains("error")) << cmd << ": " << reply.dump();
        return reply.value("error", "");
    }

    // Runs SQL on the program's database file beside it (WAL allows it).
    std::vector<std::string> sql(const std::string& text) {
        // Each call opens its own connection. The 5000 ms busy timeout lets it wait while the
        // program holds a lock.
        sqlite3* db = nullptr;
        std::vector<std::string> rows;
        if (sqlite3_open(database_.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open database");
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error(msg);
        }
        int rc;
        // Each row's columns are joined with "|", and a NULL column shows as "∅".
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (i) row += "|";
                const unsigned char* v = sqlite3_column_text(st, i);
                row += v ? reinterpret_cast<const char*>(v) : "∅";
            }
            rows.push_back(row);
        }
        // The message is copied before the statement and connection are closed, because it is read
        // from the connection.
        const std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        sqlite3_close(db);
        // Any step result other than SQLITE_DONE throws, even if some rows were already read.
        if (rc != SQLITE_DONE) throw std::runtime_error(msg);
        return rows;
    }

    int port = 0;
    std::string token;

private:
    testing::HeadlessProcess process_;
    fs::path database_;
};

// One event from the /events stream: its name and its data parsed as JSON.
struct Event {
    std::string name;
    Json payload;
};

// Takes the name after each "event: " (7 characters) up to the end of its line, and the payload
// from the next "data: " (6 characters) line. An event whose lines are not yet complete stops the
// scan, so it is read on a later call.
std::vector<Event> parse_events(const std::string& text) {
    std::vector<Event> out;
    std::size_t pos = 0;
    while ((pos = text.find("event: ", pos)) != std::string::npos) {
        const auto nl = text.find('\n', pos);
        const auto data = text.find("data: ", nl);
        const auto end = text.find('\n', data);
        if (nl == std::string::npos || data == std::string::npos || end == std::string::npos) break;
        // Parsing runs with exceptions off, so malformed data gives a non-object payload that
        // trail skips.
        out.push_back({text.substr(pos + 7, nl - pos - 7), Json::parse(text.substr(data + 6, end - data - 6), nullptr, false)});
        pos = end;
    }
    return out;
}

// The stages of one playlist's events, with the other event names in between.
std::vector<std::string> trail(const std::vector<Event>& events, const std::string& id) {
    // Keeps only events whose payload names this playlist. Progress events appear as their stage;
    // every other event appears as its name.
    std::vector<std::string> out;
    for (const Event& e : events) {
        if (!e.payload.is_object() || e.payload.value("playlistId", "") != id) continue;
        if (e.name.rfind("epg:", 0) == 0) continue;  // the guide's events have their own tests
        out.push_back(e.name == "playlist:progress" ? e.payload["stage"].get<std::string>() : e.name);
    }
    return out;
}

// True when tail is a suffix of trail; an empty tail always matches.
bool ends_with(const std::vector<std::string>& trail, const std::vector<std::string>& tail) {
    return trail.size() >= tail.size() && std::equal(tail.begin(), tail.end(), trail.end() - tail.size());
}

class HeadlessPlaylists : public ::testing::Test {
protected:
    // Without ORVANE_PLAYER_BIN nothing starts and program stays null, which makes the test skip.
    // The fakes are filled before the program starts: two M3U entries, and a portal with one
    // channel in one genre and no VOD or series categories.
    HeadlessPlaylists() {
        if (std::getenv("ORVANE_PLAYER_BIN") == nullptr) return;
        testing::small_catalogue(panel);
        m3u.list("/list.m3u",
                 "#EXTM3U\n#EXTINF:-1 group-title=\"Infos\",Info M3U\nhttp://x/1.ts\n"
                 "#EXTINF:-1 group-title=\"Sport\",Sport M3U\nhttp://x/2.ts\n");
        portal.set_js("itv:get_genres", Json::parse(R"([{"id":"10","title":"Infos"}])"));
        portal.set_js("itv:get_all_channels", Json::parse(R"({"total_items":1,"data":[
            {"id":"1","name":"Portail 1","number":"1","tv_genre_id":"10","cmd":"ffrt http://localhost/ch/1"}]})"));
        portal.set_js("vod:get_categories", Json::array());
        portal.set_js("series:get_categories", Json::array());
        program = std::make_unique<Program>(root.path());
        // The test waits for the stream's ": connected" line before sending any command, so events
        // from the first imports are not missed.
        events = std::make_unique<testing::StreamReader>("127.0.0.1", program->port, "/events?token=" + program->token);
        events->wait_for(": connected");
    }

    std::vector<Event> seen() { return parse_events(events->text()); }

    // Waits for the playlist's run to end ("done" or "error" followed by its closing event).
    // Only events after the first `from` ones count.
    bool wait_end(const std::string& id, std::size_t from = 0, std::chrono::milliseconds limit = 20s) {
        return testing::CommandApp::wait_until(
            [&] {
                auto all = seen();
                all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())));
                const auto t = trail(all, id);
                return (!t.empty() && t.back() == "error") || ends_with(t, {"done", "playlist:updated"});
            },
            limit);
    }

    FakeServer server;
    XtreamPanel panel{server};
    fake::M3uHost m3u{server};
    StalkerPortal portal{server};
    test::ScratchDir root{"e2e"};
    std::unique_ptr<Program> program;
    std::unique_ptr<testing::StreamReader> events;
};

TEST_F(HeadlessPlaylists, ThreeKindsFromAddToDelete) {
    if (!program) GTEST_SKIP() << "ORVANE_PLAYER_BIN is not set";
    Program& p = *program;

    // Add one playlist of each kind; each imports in the background.
    const std::string x = p.ok("add_playlist", Json{{"req", Json{{"name", "X"}, {"kind", "xtream"},
        {"serverUrl", server.url("")}, {"username", "user"}, {"password", "pass"}}}})["id"];
    const std::string m = p.ok("add_playlist", Json{{"req", Json{{"name", "M"}, {"kind", "m3u"},
        {"m3uUrl", server.url("/list.m3u")}}}})["id"];
    const std::string s = p.ok("add_playlist", Json{{"req", Json{{"name", "S"}, {"kind", "stalker"},
        {"serverUrl", portal.portal_url()}, {"macAddress", "00:1A:79:AB:CD:EF"}}}})["id"];
    // The three imports run at once, and each one is awaited separately.
    for (const std::string& id : {x, m, s}) ASSERT_TRUE(wait_end(id)) << id << ": " << events->text();

    const auto all = seen();
    const std::vector<std::string> tail{"index", "done", "playlist:updated"};
    const auto tx = trail(all, x), tm = trail(all, m), ts = trail(all, s);
    EXPECT_EQ(tx.front(), "auth");
    EXPECT_TRUE(ends_with(tx, tail)) << ::testing::PrintToString(tx);
    EXPECT_EQ(tm.front(), "download");
    EXPECT_TRUE(ends_with(tm, tail)) << ::testing::PrintToString(tm);
    EXPECT_TRUE(ends_with(ts, tail)) << ::testing::PrintToString(ts);
    // The Stalker trail holds two "playlist:updated" events.
    EXPECT_EQ(std::count(ts.begin(), ts.end(), "playlist:updated"), 2);  // the portal's own, then the run's

    Json listed = p.ok("list_playlists");
    ASSERT_EQ(listed.size(), 3u);
    // X was added first, so it has the lowest sortOrder and is listed first.
    EXPECT_EQ(listed[0]["id"], x);
    EXPECT_EQ((std::vector<int>{listed[0]["liveCount"], listed[0]["movieCount"], listed[0]["seriesCount"]}),
              (std::vector<int>{2, 1, 1}));
    // M has two M3U entries and S has one portal channel.
    EXPECT_EQ(listed[1]["liveCount"], 2);
    EXPECT_EQ(listed[2]["liveCount"], 1);
    for (const Json& pl : listed) EXPECT_TRUE(pl["lastError"].is_null()) << pl.dump();

    // Edit: connection data, preferences, hidden categories, guide address.
    Json edited = listed[0];
    edited["name"] = "X renommé";
    // The wrong password makes the next refresh fail with the login refusal checked below.
    edited["password"] = "wrong";
    edited["epgUrl"] = "http://guide.example/x.xml";
    edited["prefs"]["hiddenLiveGroups"] = Json::array({"1"});
    edited["prefs"]["moviesEnabled"] = false;
    const Json saved = p.ok("update_playlist", Json{{"playlist", edited}});
    EXPECT_EQ(saved["name"], "X renommé");
    EXPECT_EQ(saved["prefs"]["hiddenLiveGroups"], Json::array({"1"}));
    EXPECT_EQ(saved["prefs"]["moviesEnabled"], false);
    EXPECT_EQ(p.sql("SELECT url FROM epg_sources WHERE id='" + x + ":manual'"),
              (std::vector<std::string>{"http://guide.example/x.xml"}));
    // The next import uses the saved password, and the refusal is recorded.
    const std::size_t before = seen().size();
    EXPECT_EQ(p.ok("refresh_playlist", Json{{"id", x}, {"withEpg", false}}), Json());
    ASSERT_TRUE(wait_end(x, before));
    EXPECT_EQ(p.ok("list_playlists")[0]["lastError"], "Xtream login refused (bad username or password)");
    edited["password"] = "pass";
    p.ok("update_playlist", Json{{"playlist", edited}});

    // Connection tests.
    const Json xreq{{"name", "t"}, {"kind", "xtream"}, {"serverUrl", server.url("")}, {"username", "user"}, {"password", "pass"}};
    EXPECT_TRUE(p.ok("test_playlist_connection", Json{{"req", xreq}}).contains("allowedOutputFormats"));
    EXPECT_EQ(p.ok("test_playlist_connection", Json{{"req", Json{{"name", "t"}, {"kind", "m3u"}, {"m3uUrl", server.url("/list.m3u")}}}}),
              Json({{"entries", 2}}));
    EXPECT_EQ(p.error("test_playlist_connection", Json{{"req", Json{{"name", "t"}, {"kind", "m3u"}}}}), "URL ou fichier requis");
    EXPECT_EQ(p.error("test_playlist_connection", Json{{"req", Json{{"name", "t"}, {"kind", "rtsp"}}}}), "type inconnu");

    // A refresh while one runs is refused.
    panel.set_faults("", testing::faults_of([](Faults& f) { f.delay = 800ms; }));
    EXPECT_EQ(p.ok("refresh_playlist", Json{{"id", x}}), Json());
    EXPECT_TRUE(p.ok("is_refreshing", Json{{"id", x}}).get<bool>());
    EXPECT_EQ(p.error("refresh_playlist", Json{{"id", x}}), "Mise à jour déjà en cours");
    EXPECT_EQ(p.error("refresh_playlist", Json{{"id", "nope"}}), "playlist not found");
    // After the run ends with the restored password, lastError goes back to null.
    ASSERT_TRUE(testing::CommandApp::wait_until([&] { return !p.ok("is_refreshing", Json{{"id", x}}).get<bool>(); }, 20s));
    panel.clear_faults();
    EXPECT_TRUE(p.ok("list_playlists")[0]["lastError"].is_null());

    // Start-up policy: just imported, so "daily" starts nothing; "always" does.
    EXPECT_EQ(p.ok("startup_refresh", Json{{"playlistId", m}}), false);
    Json settings = p.ok("get_settings");
    settings["startupRefresh"] = "always";
    p.ok("set_settings", Json{{"settings", settings}});
    EXPECT_EQ(p.ok("startup_refresh", Json{{"playlistId", m}}), true);
    ASSERT_TRUE(testing::CommandApp::wait_until([&] { return trail(seen(), m).back() == "startup:refresh"; }, 20s));

    // Delete: everything kept for X goes, the other playlists' keys stay.
    p.sql("INSERT OR REPLACE INTO kv(key, value) VALUES ('xtream_account:" + x + "','{}'), ('p:kid:hidden_categories:" + x +
          "','{}'), ('order:" + x + ":1','[]'), ('xtream_account:" + m + "','{}')");
    ASSERT_EQ(p.sql("SELECT COUNT(*) FROM kv WHERE key='stalker_token:" + s + "'"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(p.ok("delete_playlist", Json{{"id", x}}), Json());
    listed = p.ok("list_playlists");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], m);
    // No rows for X may remain in any of the listed tables.
    for (const char* table : {"live_channels", "vod_movies", "vod_series", "live_categories", "epg_sources", "search_index"})
        EXPECT_EQ(p.sql(std::string("SELECT COUNT(*) FROM ") + table + " WHERE playlist_id='" + x + "'"),
                  (std::vector<std::string>{"0"})) << table;
    // The patterns pick up keys for all three ids. Only order:<x>:1 survives among X's keys, next
    // to the keys kept for M and S.
    EXPECT_EQ(p.sql("SELECT key FROM kv WHERE key LIKE '%" + x + "%' OR key LIKE '%:" + m + "' OR key LIKE '%:" + s + "' ORDER BY key"),
              (std::vector<std::string>{"order:" + x + ":1", "stalker_token:" + s, "xtream_account:" + m}));
    EXPECT_EQ(p.sql("SELECT COUNT(*) FROM search_index WHERE playlist_id='" + m + "'"), (std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace orvane
