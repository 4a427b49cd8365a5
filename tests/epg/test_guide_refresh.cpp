// The guide refresh of a playlist against the fake guide host and the fake
// portal: due sources, outcomes on the rows, events in order, mappings made
// again after a success only, waiting while something plays.
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // designated Faults{...}

#include <fstream>
#include <thread>

#include "core/db.h"
#include "core/kv.h"
#include "sync/guide_refresh.h"
#include "fakes/fake_guide.h"
#include "fakes/fake_stalker.h"
#include "fakes/test_app.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Two guide channels with one programme each. It is served gzipped by the host and also written
// plain to a local file.
const std::string kGuide =
    "<tv><channel id=\"one.fr\"><display-name>One</display-name></channel>"
    "<channel id=\"two.fr\"><display-name>Two HD</display-name></channel>"
    "<programme channel=\"one.fr\" start=\"20240315200000 +0000\" stop=\"20240315210000 +0000\"><title>News</title></programme>"
    "<programme channel=\"two.fr\" start=\"20240315200000 +0000\" stop=\"20240315210000 +0000\"><title>Film</title></programme>"
    "</tv>";

// Channel 1 carries the guide id one.fr. Channel 2 has an empty one, so only a manual mapping or
// the display name can link it.
class GuideRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        app.add_playlist("pl", "m3u", std::nullopt, std::nullopt, std::nullopt);
        live("1", "One", "one.fr");
        live("2", "Two");
        host.guide("/guide.xml", fake::gzip_bytes(kGuide));
    }
    void live(const std::string& id, const std::string& name, const std::string& epg = "") {
        // name_folded is computed by SQLite's lower(), and an absent guide id is stored as ''
        // rather than NULL.
        app.exec("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, epg_channel_id, seq) VALUES('pl::" +
                 id + "','pl','" + id + "','" + name + "',lower('" + name + "'),'" + epg + "',0)");
    }
    void source(const std::string& id, int seq, const std::string& url, const std::string& file = "") {
        // An empty url or file is written as NULL, so a source may have neither.
        app.exec("INSERT INTO epg_sources(id, playlist_id, name, url, file_path, seq) VALUES('" + id + "','pl','S'," +
                 (url.empty() ? "NULL" : "'" + url + "'") + "," + (file.empty() ? "NULL" : "'" + file + "'") + "," +
                 std::to_string(seq) + ")");
    }
    void refresh(bool force = true, bool wait = false) {
        // force skips the due rule and wait makes the refresh hold off while something plays. The
        // short playback poll and stall limit keep the tests fast.
        refresh_playlist_epg(mono_now(), wait, app.state(), "pl", force, {.playback_poll = 20ms, .download_stall = 2s});
    }
    // Flattens the events into "stage:sourceId", or just "stage", plus "updated" for epg:updated,
    // so their order can be compared as a list.
    std::vector<std::string> stages() {
        std::vector<std::string> out;
        for (const auto& [name, p] : app.events()) {
            if (name == "epg:updated") out.push_back("updated");
            else if (name == "epg:progress") out.push_back(p["stage"].get<std::string>() + (p.contains("sourceId") ? ":" + p["sourceId"].get<std::string>() : ""));
        }
        return out;
    }

    fake::TestApp app;
    fake::FakeServer server;
    fake::GuideHost host{server};
};

// Five sources in seq order: a served guide, a 404, a local file, one with neither url nor file,
// and a missing file.
TEST_F(GuideRefresh, SourcesInOrderWithTheirOutcomes) {
    const auto file = app.dir() / "local.xml";
    std::ofstream(file) << kGuide;
    host.guide("/gone.xml", "");
    server.set_faults("/gone.xml", fake::Faults{.status = 404});
    source("a", 1, server.url("/guide.xml"));
    source("b", 2, server.url("/gone.xml"));
    source("c", 3, "", file.string());
    source("d", 4, "");
    source("e", 5, "", (app.dir() / "missing.xml").string());
    // A manual mapping to a source that does not exist, which the remapping after success must
    // keep.
    app.exec("INSERT INTO epg_mappings(live_channel_id, source_id, epg_channel_id, manual) VALUES('pl::2','x','y',1)");
    refresh();

    // Every source gets a download stage, even a doomed one, and each failure adds an error stage
    // for that source. done and then updated always come last.
    EXPECT_EQ(stages(), (std::vector<std::string>{"download:a", "download:b", "error:b", "download:c", "download:d",
                                                  "error:d", "download:e", "error:e", "done", "updated"}));
    // ∅ is how NULL reads back. last_error holds the HTTP status or the system's error text, and
    // failed rows keep zero counts and no last_update.
    EXPECT_EQ(app.rows("SELECT id, last_update IS NOT NULL, last_error, channels_count, programs_count FROM epg_sources ORDER BY seq"),
              (std::vector<std::string>{"a|1|∅|2|2", "b|0|EPG HTTP 404|0|0", "c|1|∅|2|2",
                                        "d|0|source EPG sans URL ni fichier|0|0", "e|0|No such file or directory|0|0"}));
    // Mapped again: the exact id; the manual mapping stays.
    EXPECT_EQ(app.rows("SELECT live_channel_id, source_id, epg_channel_id, manual FROM epg_mappings ORDER BY 1"),
              (std::vector<std::string>{"pl::1|a|one.fr|0", "pl::2|x|y|1"}));
    const auto events = app.events();
    // events[2] is error:b. Its payload carries the message and done set to true.
    EXPECT_EQ(events[2].second["error"], "EPG HTTP 404");
    EXPECT_EQ(events[2].second["done"], true);
}

// Checks the due rule: a source updated a moment ago is skipped unless forced, and a last_update
// in the future is never due.
TEST_F(GuideRefresh, DueRuleAndNothingToDo) {
    source("a", 1, server.url("/guide.xml"));
    refresh(false);
    EXPECT_EQ(server.requests("/guide.xml").size(), 1u);
    // A refresh that is not due still ends with the updated event.
    refresh(false);  // updated a moment ago: not due
    EXPECT_EQ(server.requests("/guide.xml").size(), 1u);
    EXPECT_EQ(stages().back(), "updated");
    refresh(true);   // forced
    EXPECT_EQ(server.requests("/guide.xml").size(), 2u);
    // Moves last_update an hour ahead, which keeps the source from being due even when forced.
    app.exec("UPDATE epg_sources SET last_update=strftime('%s','now')+3600");
    refresh(true);   // in the future: never due
    EXPECT_EQ(server.requests("/guide.xml").size(), 2u);
    // No source at all: done and updated, nothing else.
    app.clear_events();
    // A playlist with no sources only emits done and updated.
    refresh_playlist_epg(mono_now(), true, app.state(), "ghost", true);
    EXPECT_EQ(stages(), (std::vector<std::string>{"done", "updated"}));
}

// A failed download must leave the existing mappings as they are. Only a successful import remaps.
TEST_F(GuideRefresh, MappingsRemadeOnlyAfterASuccess) {
    source("a", 1, server.url("/guide.xml"));
    refresh();
    app.exec("UPDATE epg_mappings SET epg_channel_id='stale'");
    server.set_faults("/guide.xml", fake::Faults{.status = 500});
    refresh();
    // The 500 response left the mapping altered as it was.
    EXPECT_EQ(app.text("SELECT epg_channel_id FROM epg_mappings"), "stale");
    server.clear_faults();
    refresh();
    // After a success, channel 1 is mapped again by its exact guide id.
    EXPECT_EQ(app.text("SELECT epg_channel_id FROM epg_mappings"), "one.fr");
}

TEST_F(GuideRefresh, WaitsWhilePlaybackGoesOn) {
    source("a", 1, server.url("/guide.xml"));
    // Marks live playback and clears it 150 ms later from another thread. With the 20 ms poll the
    // refresh checks several times but must emit "waiting" only once.
    app.state().playback->beat(std::string("live"));
    std::thread stopper([&] {
        std::this_thread::sleep_for(150ms);
        app.state().playback->beat(std::nullopt);
    });
    refresh(true, true);
    stopper.join();
    const auto s = stages();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0], "waiting");
    EXPECT_EQ(std::count(s.begin(), s.end(), "waiting"), 1);
    EXPECT_EQ(s[1], "download:a");
    // After the wait the guide is imported normally.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM epg_programs"), 2);
}

TEST_F(GuideRefresh, DatabaseFailureStillEndsWithDoneAndUpdated) {
    source("a", 1, server.url("/guide.xml"));
    // The outcome cannot be written: the refresh fails, the page still hears the end.
    app.exec("CREATE TRIGGER no_outcome BEFORE UPDATE ON epg_sources BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The failure reaches the caller as an Error.
    EXPECT_THROW(refresh(), Error);
    const auto events = app.events();
    ASSERT_GE(events.size(), 2u);
    // The event just before the end is done, carrying the database's message.
    EXPECT_EQ(events[events.size() - 2].second["stage"], "done");
    EXPECT_EQ(events[events.size() - 2].second["error"], "disk full");
    EXPECT_EQ(events.back().first, "epg:updated");
}

// Imports a provider guide from the portal's EPG call instead of an XMLTV file.
TEST_F(GuideRefresh, PortalGuide) {
    fake::StalkerPortal portal(server);
    app.add_playlist("P", "stalker", portal.portal_url() + "/c/", std::nullopt, std::nullopt);
    app.exec("UPDATE playlists SET mac_address='00:1A:79:AB:CD:EF' WHERE id='P'");
    app.exec("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, seq) VALUES('P::7','P','7','Sept','sept',0)");
    app.exec("INSERT INTO epg_sources(id, playlist_id, name, url, seq) VALUES('P:provider','P','Fournisseur (portail)','portal://epg',0)");
    // Data is keyed by stream id. A stop timestamp given as the string "2000" is still read, while
    // the entry with an empty name and the one with stop equal to start are not stored. Stream 99
    // has no programmes but still becomes a guide channel.
    portal.set_js("itv:get_epg_info",
                  Json{{"data", {{"7", Json::array({{{"name", "Journal"}, {"descr", ""}, {"category", "Info"},
                                                      {"start_timestamp", 1000}, {"stop_timestamp", "2000"}},
                                                     {{"name", ""}, {"start_timestamp", 2000}, {"stop_timestamp", 3000}},
                                                     {{"name", "Bad"}, {"start_timestamp", 3000}, {"stop_timestamp", 3000}}})},
                                 {"99", Json::array()}}}});
    // A stale stored token: refused, one new handshake, the new token stored.
    {
        auto conn = app.state().db->lock();
        // Stores a stale token under the key the portal client uses for playlist P.
        kv_set(*conn, "stalker_token:P", "stale");
    }
    refresh_playlist_epg(mono_now(), false, app.state(), "P", true);
    EXPECT_EQ(app.rows("SELECT channel_id, display_name FROM epg_channels WHERE source_id='P:provider' ORDER BY 1"),
              (std::vector<std::string>{"7|Sept", "99|99"}));
    EXPECT_EQ(app.rows("SELECT channel_id, start, stop, title, description, category FROM epg_programs"),
              (std::vector<std::string>{"7|1000|2000|Journal|∅|Info"}));
    // The refused token was replaced by the one from the new handshake.
    EXPECT_EQ(app.text("SELECT value FROM kv WHERE key='stalker_token:P'"), portal.current_token());
    EXPECT_EQ(app.rows("SELECT channels_count, programs_count, last_error FROM epg_sources WHERE id='P:provider'"),
              (std::vector<std::string>{"2|1|∅"}));
    // Live channel P::7 is mapped to guide channel 7, its stream id.
    EXPECT_EQ(app.text("SELECT epg_channel_id FROM epg_mappings WHERE live_channel_id='P::7'"), "7");
    // Within 600 s of its last import the portal guide is not due, even forced.
    const auto calls = server.requests().size();
    // Counts every request made to the server, so neither a handshake nor a guide call may happen.
    refresh_playlist_epg(mono_now(), false, app.state(), "P", true);
    EXPECT_EQ(server.requests().size(), calls);
}

}  // namespace
}  // namespace orvane
