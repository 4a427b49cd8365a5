// The recording, rule and reminder commands through the dispatcher.
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "core/runtime.h"
#include "recorder_test_support.h"

namespace orvane::testing {
namespace {

// Each test gets a fresh recorder fixture, a command registry and dispatcher reaching it through
// the app state, and one channel "pl::1" with a logo.
class RecorderCommands : public ::testing::Test {
protected:
    RecorderCommands() {
        state().runtime = std::make_shared<Runtime>(2, 1);
        // The aliasing constructor shares ownership of the app's state but points at the fixture's
        // recorder, which that state does not own.
        state().recorder = std::shared_ptr<RecorderState>(f.app.shared_state(), &f.recorder);
        register_commands(registry);
        dispatcher = std::make_unique<CommandDispatcher>(registry, f.app.shared_state());
        f.add_channel("pl::1", "pl", "Sport 1", "http://img/1.png");
    }
    // The dispatcher goes first. The recorder pointer kept in the state shares ownership of that
    // same state, so it is cleared before the fixture tears the app down.
    ~RecorderCommands() override {
        dispatcher.reset();
        state().recorder.reset();
    }
    AppState& state() { return f.app.state(); }
    // The returned value is the command's result, after checking that the command succeeded.
    Json ok(const std::string& name, const Json& args = Json::object()) {
        auto [good, value] = dispatcher->call(name, args);
        EXPECT_TRUE(good) << name << ": " << value.dump();
        return value;
    }
    // An error value is returned as its string, or as dumped JSON when it is not a string.
    std::string fails(const std::string& name, const Json& args) {
        auto [good, value] = dispatcher->call(name, args);
        EXPECT_FALSE(good) << name;
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    RecorderFixture f;
    CommandRegistry registry;
    std::unique_ptr<CommandDispatcher> dispatcher;
};

// A stop before the start is stored as given. A null status filter lists everything, and the
// poster comes from the channel's logo. stop_recording fails on a recording that was never
// started. After cancelling, delete_recording requires deleteFile, and its error names that field.
TEST_F(RecorderCommands, BookingsAndTheirList) {
    const std::string id = ok("schedule_recording", {{"channelId", "pl::1"}, {"title", "Match"}, {"start", 2000},
                                                     {"stop", 1000}})
                               .get<std::string>();
    EXPECT_EQ(fails("schedule_recording", {{"channelId", "pl::9"}, {"title", "M"}, {"start", 1}, {"stop", 2}}),
              "Chaîne introuvable : la liste a été mise à jour, revenez à la liste des chaînes");
    Json list = ok("list_recordings", {{"status", nullptr}});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], id);
    EXPECT_EQ(list[0]["scheduledStart"], 2000);
    EXPECT_EQ(list[0]["scheduledStop"], 1000);
    EXPECT_EQ(list[0]["poster"], "http://img/1.png");
    EXPECT_EQ(ok("list_recordings", {{"status", "completed"}}).size(), 0u);

    EXPECT_EQ(fails("stop_recording", {{"id", id}}), "recording not active");
    EXPECT_TRUE(ok("cancel_recording", {{"id", id}}).is_null());
    EXPECT_EQ(ok("list_recordings", {{"status", "cancelled"}}).size(), 1u);
    EXPECT_NE(fails("delete_recording", {{"id", id}}).find("deleteFile"), std::string::npos) << "required";
    EXPECT_TRUE(ok("delete_recording", {{"id", id}, {"deleteFile", true}}).is_null());
    EXPECT_EQ(ok("list_recordings").size(), 0u);
}

// The clock is frozen at 1800000000 so the programme lies 600 to 1200 seconds ahead. The rule
// keyword "match" books "Match", so matching ignores case, and matchTitleOnly defaults to false. A
// second apply books nothing new. The +30-minute guide offset shifts the booking by 1800 seconds,
// to 1800002400.
TEST_F(RecorderCommands, RulesRoundTripAndApplyWithTheGuideOffset) {
    set_unix_clock_for_tests([] { return 1800000000; });
    f.map_channel("pl::1", "pl", "sport1");
    f.add_programme("sport1", 1800000000 + 600, 1800000000 + 1200, "Match");
    EXPECT_EQ(ok("list_recording_rules"), Json::array());
    // The rules argument must be an array, so an object is refused.
    EXPECT_FALSE(fails("save_recording_rules", {{"rules", Json::object()}}).empty());
    EXPECT_TRUE(ok("save_recording_rules", {{"rules", Json::parse(R"([{"id":"r","keyword":"match","enabled":true}])")}})
                    .is_null());
    EXPECT_EQ(ok("list_recording_rules")[0]["matchTitleOnly"], false);
    f.app.state().settings->update([](Settings& s) { s.epg_time_offset_minutes = 30; });
    EXPECT_EQ(ok("apply_recording_rules"), 1);
    EXPECT_EQ(ok("apply_recording_rules"), 0);
    EXPECT_EQ(ok("list_recordings")[0]["scheduledStart"], 1800000000 + 600 + 1800);
    set_unix_clock_for_tests(nullptr);
}

// At time 1000 a reminder for 1500 lies in the future. The listing joins in the channel's name.
TEST_F(RecorderCommands, Reminders) {
    set_unix_clock_for_tests([] { return 1000; });
    const Json id = ok("add_reminder", {{"channelId", "pl::1"}, {"title", "JT"}, {"start", 1500}, {"stop", 2000}});
    EXPECT_FALSE(fails("add_reminder", {{"channelId", "pl::9"}, {"title", "JT"}, {"start", 1}, {"stop", 2}}).empty());
    Json list = ok("list_reminders");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["channelName"], "Sport 1");
    EXPECT_TRUE(ok("delete_reminder", {{"id", id}}).is_null());
    EXPECT_EQ(ok("list_reminders").size(), 0u);
    set_unix_clock_for_tests(nullptr);
}

// An Xtream panel's catalogue (the panel itself is never reached: a stand-in
// ffmpeg notes the address it is given).
class RecordFromPanel : public RecorderCommands {
protected:
    // The Xtream playlist points at port 1 on loopback, where the fake ffmpeg never connects.
    // Recording addresses are built from its user and password plus each item's stream id and
    // container extension. The fake writes 10 bytes and exits 0. Remuxing is off, so each job's
    // only call is the recording itself.
    RecordFromPanel() {
        f.app.add_playlist("xt", "xtream", std::string("http://127.0.0.1:1"), std::string("user"),
                           std::string("pass"));
        f.app.exec("INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, logo, seq) "
                   "VALUES('xt::7', 'xt', '7', 'Info 24', 'info 24', 'http://img/7.png', 0)");
        f.app.exec("INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, poster, container_ext, seq) "
                   "VALUES('xt::77', 'xt', '77', 'Le Film', 'le film', 'http://img/77.jpg', 'mkv', 0)");
        f.app.exec("INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, cover, seq) "
                   "VALUES('xt::s9', 'xt', '9', 'La Série', 'la serie', 'http://img/s9.jpg', 0)");
        f.app.exec("INSERT INTO vod_episodes(id, series_id, playlist_id, episode_id, season, episode, title, "
                   "container_ext) VALUES('xt::e901', 'xt::s9', 'xt', '901', 1, 2, 'Pilote', 'mp4')");
        f.fake_ffmpeg({.bytes = 10, .code = 0});
        f.set_recording([](RecordingSettings& r) {
            r.filename_template = "{channel} - {title}";
            r.remux_on_finish = false;
        });
    }
    // The last line of "calls" holds the arguments of the most recent fake ffmpeg run.
    std::string last_call() {
        std::ifstream in(f.app.dir() / "fake-bin" / "calls");
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return last;
    }
};

// A null title becomes "Enregistrement manuel". The file name is the template result with the
// ".ts" extension. An empty title stays empty, and with no duration no -t is passed.
TEST_F(RecordFromPanel, RecordNowTakesTheTitleGivenOrAManualOne) {
    const std::string id =
        ok("record_now", {{"channelId", "xt::7"}, {"durationSecs", 120}, {"title", nullptr}}).get<std::string>();
    ASSERT_TRUE(f.wait_status(id, "completed"));
    EXPECT_NE(last_call().find("-i http://127.0.0.1:1/live/user/pass/7.ts"), std::string::npos) << last_call();
    EXPECT_NE(last_call().find("-t 120"), std::string::npos);
    // rows joins each row's columns with '|'.
    EXPECT_EQ(f.app.rows("SELECT playlist_id, channel_id, channel_name, title, poster, output_path FROM recordings"),
              std::vector<std::string>{"xt|xt::7|Info 24|Enregistrement manuel|http://img/7.png|" +
                                       (f.out_dir / "Info 24 - Enregistrement manuel.ts").string()});

    const std::string empty = ok("record_now", {{"channelId", "xt::7"}, {"title", ""}}).get<std::string>();
    ASSERT_TRUE(f.wait_status(empty, "completed"));
    EXPECT_EQ(f.column(empty, "title"), "");
    EXPECT_EQ(last_call().find("-t "), std::string::npos) << "no duration: until stopped";
    EXPECT_EQ(fails("record_now", {{"channelId", "xt::404"}}).empty(), false);
}

// With the clock at 1800000000 and an offset of +60 minutes, every guide time moves 3600 seconds
// later. "Flash" becomes now+3000..now+4200, which is not yet on air. "Le Journal" becomes
// now−60..now+600, which is on air. The title is checked before completion, so it is set when the
// recording is booked.
TEST_F(RecordFromPanel, RecordNowNamesTheProgrammeOnAirAsTheGuideShowsIt) {
    set_unix_clock_for_tests([] { return 1800000000; });
    f.map_channel("xt::7", "xt", "info24");
    // Provider times an hour behind: with the guide offset of +60 minutes
    // the programme on air is the second one.
    f.add_programme("info24", 1800000000 - 600, 1800000000 + 600, "Flash");
    f.add_programme("info24", 1800000000 - 3600 - 60, 1800000000 - 3600 + 600, "Le Journal");
    f.app.state().settings->update([](Settings& s) { s.epg_time_offset_minutes = 60; });
    const std::string id = ok("record_now", {{"channelId", "xt::7"}}).get<std::string>();
    EXPECT_EQ(f.column(id, "title"), "Le Journal");
    ASSERT_TRUE(f.wait_status(id, "completed"));
    set_unix_clock_for_tests(nullptr);
}

// A film is stored with channel name "Film", no channel id (shown as ∅) and its own poster. An
// episode takes "Série" as its channel name, the series cover as its poster, and a title of the
// form "<series> - S01E02 <title>" with zero-padded numbers. An unknown film id fails with "film
// introuvable".
TEST_F(RecordFromPanel, DownloadsOfFilmsAndEpisodes) {
    const std::string film = ok("download_vod", {{"kind", "movie"}, {"id", "xt::77"}}).get<std::string>();
    ASSERT_TRUE(f.wait_status(film, "completed"));
    EXPECT_NE(last_call().find("-i http://127.0.0.1:1/movie/user/pass/77.mkv"), std::string::npos) << last_call();
    EXPECT_EQ(f.app.rows("SELECT playlist_id, channel_id, channel_name, title, poster FROM recordings WHERE id='" +
                         film + "'"),
              std::vector<std::string>{"xt|∅|Film|Le Film|http://img/77.jpg"});

    const std::string episode = ok("download_vod", {{"kind", "episode"}, {"id", "xt::e901"}}).get<std::string>();
    ASSERT_TRUE(f.wait_status(episode, "completed"));
    EXPECT_NE(last_call().find("/series/user/pass/901.mp4"), std::string::npos) << last_call();
    EXPECT_EQ(f.app.rows("SELECT channel_name, title, poster FROM recordings WHERE id='" + episode + "'"),
              std::vector<std::string>{"Série|La Série - S01E02 Pilote|http://img/s9.jpg"});
    EXPECT_EQ(fails("download_vod", {{"kind", "movie"}, {"id", "xt::0"}}), "film introuvable");
}

}  // namespace
}  // namespace orvane::testing
