// The import run of one playlist and the background import of due
// playlists, against the fake provider server and a real database.
#include <gtest/gtest.h>

#include <atomic>

#include "core/clock.h"
#include "fakes/fake_m3u.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "settings/settings_store.h"
#include "jobs/background_import.h"
#include "jobs/import_run.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "jobs/refresh.h"
#include "test_playlists_support.h"
#include "jobs/jobs_state.h"

namespace orvane {
namespace {

using fake::FakeServer;
using fake::Faults;
using fake::XtreamPanel;
using testing::CommandApp;

// Replaces every pause the importers can take with a no-op, so each run goes through its requests
// without waiting.
ImportRunOptions no_rests() {
    ImportRunOptions o;
    auto none = [](std::chrono::nanoseconds) {};
    o.xtream.pacer_sleeper = none;
    o.m3u.pacer_sleeper = none;
    o.index_sleeper = none;
    o.stalker.sleeper = [](std::chrono::milliseconds) {};
    return o;
}

// Each test gets a fake server with an Xtream panel that serves a small catalogue, plus a command
// app with its own database.
class ImportRun : public ::testing::Test {
protected:
    ImportRun() {
        testing::small_catalogue(panel);
    }

    // Loads the playlist from the database again on each call, so changes made with SQL between
    // runs are picked up.
    void run(const std::string& id) {
        run_playlist_import(mono_now(), false, cmd.app.state(), load_playlist(*cmd.app.state().db, id), no_rests());
    }
    // Returns the text of whatever the run throws, or "(no error)" when it succeeds.
    std::string run_error(const std::string& id) {
        try {
            run(id);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
    // Returns "updated_at|last_error" for one playlist, with ∅ standing for NULL.
    std::string row(const std::string& id) {
        return cmd.app.rows("SELECT COALESCE(updated_at,'∅'), COALESCE(last_error,'∅') FROM playlists WHERE id='" + id +
                            "'")[0];
    }

    FakeServer server;
    XtreamPanel panel{server};
    CommandApp cmd;
};

TEST_F(ImportRun, SuccessRecordsTheTimeAndAFailureKeepsIt) {
    cmd.app.add_playlist("P", "xtream", server.url(""), "user", "pass");
    cmd.app.exec("UPDATE playlists SET last_error='old'");
    // The first run succeeds, so the old last_error must be cleared to NULL while updated_at gets
    // set.
    run("P");
    const std::string updated = cmd.app.text("SELECT updated_at FROM playlists WHERE id='P'");
    EXPECT_EQ(row("P"), updated + "|∅");
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM search_index WHERE playlist_id='P'"), 4);
    const auto trail = cmd.trail("P");
    EXPECT_EQ(std::vector<std::string>(trail.end() - 3, trail.end()),
              (std::vector<std::string>{"index", "done", "playlist:updated"}));
    // end()[-2] is the second-to-last progress event, the indexing step, reported as step 5 of 6.
    const Json index = cmd.app.progress_events().end()[-2];
    EXPECT_EQ(index["message"], "Indexation…");
    EXPECT_EQ(index["current"], 5);
    EXPECT_EQ(index["total"], 6);

    // A later failure is recorded; the time of the last success stays.
    panel.set_login(Json{{"user_info", Json{{"auth", 0}}}});
    cmd.app.clear_events();
    EXPECT_EQ(run_error("P"), "Xtream login refused (bad username or password)");
    // updated_at keeps the time of the earlier success, and only last_error changes.
    EXPECT_EQ(row("P"), updated + "|Xtream login refused (bad username or password)");
    EXPECT_EQ(cmd.app.progress_events().back()["stage"], "error");
    EXPECT_EQ(cmd.app.progress_events().back()["error"], "Xtream login refused (bad username or password)");
    EXPECT_EQ(cmd.trail("P").back(), "error");  // no "playlist:updated"
}

// The playlist is M3U with the Xtream preference on, but the panel answers 500. The run falls back
// to the M3U list and still imports its single channel.
TEST_F(ImportRun, XtreamFormListFallsBackToTheListOnce) {
    fake::M3uHost m3u(server);
    m3u.list("/get.php", "#EXTM3U\n#EXTINF:-1 group-title=\"Infos\",Info 24\nhttp://x/live/1.ts\n");
    panel.set_faults("", testing::faults_of([](Faults& f) { f.status = 500; }));
    cmd.app.add_playlist("M", "m3u", std::nullopt, std::nullopt, std::nullopt,
                         R"({"xtreamApi":true,"liveEnabled":true,"moviesEnabled":true,"seriesEnabled":true})",
                         std::nullopt, server.url("/get.php?username=user&password=pass&type=m3u_plus"));
    run("M");
    // Exactly one panel request is seen, so the fallback never retries Xtream.
    EXPECT_EQ(panel.requests("").size(), 1u);  // no second Xtream attempt inside the M3U import
    // The fallback also stores the xtreamApi preference as off.
    EXPECT_EQ(cmd.app.text("SELECT json_extract(prefs_json,'$.xtreamApi') FROM playlists"), "0");
    EXPECT_EQ(cmd.app.count("SELECT COUNT(*) FROM live_channels WHERE playlist_id='M'"), 1);
    // Only the part from the '|' on is compared, which checks that last_error is NULL.
    EXPECT_EQ(row("M").substr(row("M").find('|')), "|∅");
}

// The kind "ftp" is not one the run knows. updated_at stays NULL, the error is stored, and the
// final event is still marked done.
TEST_F(ImportRun, UnknownKindIsRecorded) {
    cmd.app.add_playlist("U", "ftp", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(run_error("U"), "unknown playlist kind ftp");
    EXPECT_EQ(row("U"), "∅|unknown playlist kind ftp");
    EXPECT_EQ(cmd.app.progress_events().back()["done"], true);
}

// A failed index rebuild used to leave the run recorded as a success with no
// final event; it is now a failure like any other.
TEST_F(ImportRun, IndexFailureIsRecordedAndReported) {
    cmd.app.add_playlist("P", "xtream", server.url(""), "user", "pass");
    // Dropping search_index makes the index rebuild fail after the data import. updated_at must
    // stay at 100.
    cmd.app.exec("UPDATE playlists SET updated_at=100; DROP TABLE search_index");
    const std::string error = run_error("P");
    EXPECT_NE(error.find("no such table"), std::string::npos) << error;
    EXPECT_EQ(row("P"), "100|" + error);
    const Json last = cmd.app.progress_events().back();
    EXPECT_EQ(last["stage"], "error");
    EXPECT_EQ(last["done"], true);
    EXPECT_EQ(last["error"], error);
    EXPECT_EQ(cmd.trail("P").back(), "error");
}

// The monotonic clock moves only when the background import sleeps, by the
// length of its sleep; the page's beat is renewed at each sleep while
// `playing` holds.
class BackgroundImport : public ImportRun {
protected:
    // Fake time is base plus offset_ms. Each sleep adds its length, counts itself, runs the test's
    // hook, and renews the playback beat while playing holds.
    BackgroundImport() {
        set_mono_clock_for_tests([this] { return base + std::chrono::milliseconds(offset_ms.load()); });
        options.run = no_rests();
        options.sleep = [this](std::chrono::milliseconds d) {
            offset_ms += d.count();
            ++sleeps;
            if (on_sleep) on_sleep();
            if (playing) cmd.app.state().playback->beat("live");
        };
    }
    // Puts the real monotonic clock back, so later tests do not see fake time.
    ~BackgroundImport() override { set_mono_clock_for_tests(nullptr); }

    // The flag is raised before the call to stand in for the launcher, and the run must lower it
    // before returning.
    void run_background() {
        jobs_state(cmd.app.state()).import_running = true;
        run_due_imports(cmd.app.state(), options);
        EXPECT_FALSE(jobs_state(cmd.app.state()).import_running.load());
    }
    void play() {
        playing = true;
        cmd.app.state().playback->beat("live");
    }
    // Fake time in whole seconds; fractions are dropped by integer division.
    std::int64_t seconds() const { return offset_ms / 1000; }

    MonoClock::time_point base = MonoClock::now();
    std::atomic<std::int64_t> offset_ms{0};
    BackgroundImportOptions options;
    int sleeps = 0;
    bool playing = false;
    std::function<void()> on_sleep;
};

TEST_F(BackgroundImport, NothingDueDoesNotWait) {
    cmd.app.add_playlist("A", "xtream", server.url(""), "user", "pass");
    cmd.app.add_playlist("B", "xtream", server.url(""), "user", "pass");
    // Both playlists were updated 3000 s ago, which these runs treat as not yet due.
    cmd.app.exec("UPDATE playlists SET updated_at=strftime('%s','now')-3000");
    play();
    run_background();
    EXPECT_EQ(sleeps, 0);  // nothing due: no wait even while playing
    EXPECT_TRUE(cmd.app.progress_events().empty());
}

// The interval is set to 0 and the last update was 3601 s ago, so the playlist is due. Playback
// never stops.
TEST_F(BackgroundImport, PlaybackThatNeverEndsDelaysTheImportsThirtyMinutes) {
    cmd.app.add_playlist("P", "xtream", server.url(""), "user", "pass");
    update_settings(*cmd.app.state().settings, [](Settings& s) { s.playlist_update_interval_hours = 0; });
    cmd.app.exec("UPDATE playlists SET updated_at=strftime('%s','now')-3601");  // an interval of 0 counts as one hour
    play();
    run_background();
    // The wait gives up after 1800 s of fake time spread over 600 sleeps, 3 s each, and the import
    // then goes ahead anyway.
    EXPECT_EQ(seconds(), 1800);
    EXPECT_EQ(sleeps, 600);
    const auto trail = cmd.trail("P");
    ASSERT_GE(trail.size(), 4u);
    EXPECT_EQ(trail[0], "waiting~waiting");
    EXPECT_EQ(trail[1], "waiting~waiting");
    EXPECT_EQ(trail[2].rfind("auth", 0), 0u);  // the import comes after the wait ended
    EXPECT_EQ(trail.back(), "playlist:updated");
    const auto events = cmd.app.progress_events();
    EXPECT_EQ(events[0].dump(), Json({{"playlistId", "P"}, {"stage", "waiting"},
                                      {"message", "Mise à jour en attente : une lecture est en cours"}, {"current", 0},
                                      {"total", 0}, {"done", false}, {"error", nullptr}, {"pace", "waiting"}})
                                    .dump());
    // The second event closes the wait: its message is empty and done is true.
    EXPECT_EQ(events[1]["message"], "");
    EXPECT_EQ(events[1]["done"], true);
}

// A, B and C are due; fresh was just updated and is never waited on.
TEST_F(BackgroundImport, ImportsWhatIsStillDueOnceThePlaybackEnds) {
    cmd.app.add_playlist("A", "xtream", server.url(""), "user", "pass");
    cmd.app.add_playlist("B", "xtream", server.url(""), "user", "pass");
    cmd.app.add_playlist("C", "xtream", server.url(""), "user", "pass");
    cmd.app.add_playlist("fresh", "xtream", server.url(""), "user", "pass");
    cmd.app.exec("UPDATE playlists SET updated_at=strftime('%s','now') WHERE id='fresh'");
    std::optional<RefreshGuard> busy;
    // At 3 s A becomes up to date and C gets a refresh guard. At 10 s the playback stop is
    // reported.
    on_sleep = [&] {
        if (seconds() == 3) {
            // Meanwhile A is refreshed by hand and C's refresh is running.
            cmd.app.exec("UPDATE playlists SET updated_at=strftime('%s','now') WHERE id='A'");
            busy = try_mark_refreshing(cmd.app.state(), "C");
        }
        if (seconds() >= 10 && playing) {
            playing = false;
            cmd.app.state().playback->beat(std::nullopt);  // the page reports the stop
        }
    };
    play();
    run_background();
    // Polls happen every 3 s, at 3, 6, 9 and 12 s, so the stop reported at 10 s is only seen at 12
    // s.
    EXPECT_EQ(seconds(), 12);  // the stop is seen at the next poll
    // A is no longer due and C is busy, so both show only the waiting events and neither is
    // imported.
    EXPECT_EQ(cmd.trail("A"), (std::vector<std::string>{"waiting~waiting", "waiting~waiting"}));
    EXPECT_EQ(cmd.trail("B").back(), "playlist:updated");
    EXPECT_EQ(cmd.trail("C"), (std::vector<std::string>{"waiting~waiting", "waiting~waiting"}));
    EXPECT_TRUE(cmd.trail("fresh").empty());
    // C's guard is still held by busy, while B's guard from its own import is released.
    EXPECT_TRUE(jobs_state(cmd.app.state()).refreshing.contains("C"));  // another's guard is left alone
    EXPECT_FALSE(jobs_state(cmd.app.state()).refreshing.contains("B"));
}

}  // namespace
}  // namespace orvane
