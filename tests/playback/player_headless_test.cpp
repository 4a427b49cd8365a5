// The player against real streams, with libVLC's dummy outputs and the
// module's own dispatch thread: state, end and log events are the engine's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media_fixture.h"
#include "playback/native/main_loop.h"
#include "playback/native/native_player.h"

namespace orvane::native_video {
namespace {

using testing::EventRecorder;
using testing::MediaServer;
using Event = EventRecorder::Event;

class HeadlessPlayer : public ::testing::Test {
protected:
    // Each test gets a fresh player with dummy outputs, discarded audio, its own dispatch loop and
    // the recorder as its event callback. Setup fails at once if the test media is missing.
    void SetUp() override {
        ASSERT_TRUE(testing::media_files().ok) << testing::media_files().error;
        PlayerOptions o;
        o.loop = make_dispatch_loop();
        o.dummy_outputs = true;
        o.discard_audio = true;
        player = std::make_unique<NativePlayer>(std::move(o));
        player->set_callback(&recorder, EventRecorder::callback);
    }

    // Goes through the player's string interface: the arguments are dumped to JSON text and the
    // answer text is parsed back.
    Json call(const std::string& method, const Json& args = Json::object()) {
        return Json::parse(player->call(method.c_str(), args.dump().c_str()));
    }
    Json state() { return call("get_state")["ok"]; }

    // Polls get_state until pred holds (the engine moves on its own threads).
    bool until(const std::function<bool(const Json&)>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        // Checks every 50 ms and gives false once the timeout passes without the predicate
        // holding.
        while (std::chrono::steady_clock::now() < end) {
            if (pred(state())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static std::vector<std::string> names(const std::vector<Event>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.name);
        return out;
    }

    MediaServer server;
    EventRecorder recorder;
    std::unique_ptr<NativePlayer> player;
};

TEST_F(HeadlessPlayer, PlaysAStreamWithStateEveryHalfSecondUntilEof) {
    const auto url = server.url("/media/clip.ts");
    // Of the three headers, the two after User-Agent are the ones the log names as not passed on.
    ASSERT_EQ(call("load", {{"url", url}, {"title", "Mire"}, {"headers", {"User-Agent: x", "X-Token: 1", "Cookie: a=b"}}}),
              Json({{"ok", nullptr}}));

    // The end event comes when the clip runs out.
    ASSERT_TRUE(recorder.wait_for([](const std::vector<Event>& ev) {
        for (const auto& e : ev)
            if (e.name == "end") return true;
        return false;
    }));
    const auto events = recorder.events();

    // The load's own lines come first: the headers the engine cannot take, then the load.
    std::vector<Json> logs;
    for (const auto& e : events)
        if (e.name == "log") logs.push_back(e.payload);
    ASSERT_GE(logs.size(), 2u);
    EXPECT_EQ(logs[0], Json({{"instance", "main"}, {"level", "info"}, {"text", "headers non transmis par libVLC : X-Token, Cookie"}}));
    // The logged address keeps only the scheme and host, followed by an ellipsis.
    EXPECT_EQ(logs[1]["text"], "load http://127.0.0.1/…");

    // Playing states carry the item and a position that moves forward.
    double last_pos = -1;
    int playing_states = 0, advances = 0;
    for (const auto& e : events) {
        if (e.name != "state" || !e.payload["playing"].get<bool>()) continue;
        ++playing_states;
        EXPECT_EQ(e.payload["url"], url);
        EXPECT_EQ(e.payload["mediaTitle"], "Mire");
        EXPECT_EQ(e.payload["instance"], "main");
        const double pos = e.payload["timePos"];
        // Because last_pos starts at -1, a move forward is counted only from the second playing
        // state on.
        if (pos > last_pos && last_pos >= 0) ++advances;
        last_pos = pos;
    }
    EXPECT_GE(playing_states, 3);  // the timer's ticks plus the state changes
    EXPECT_GE(advances, 1);

    const auto end = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.name == "end"; });
    // A clip that played to the end reports eof as the reason, with no error.
    EXPECT_EQ(end->payload, Json({{"instance", "main"}, {"reason", "eof"}, {"error", nullptr}}));

    // After the end: eof shows, the decoded size and the codecs were seen while playing.
    ASSERT_TRUE(until([](const Json& s) { return s["eof"] == true; }));
    const Json s = state();
    EXPECT_EQ(s["videoWidth"], 320);
    EXPECT_EQ(s["videoHeight"], 240);
    EXPECT_EQ(s["playing"], false);
    EXPECT_EQ(s["duration"], 0);  // a raw TS over HTTP has no known length
    bool saw_codec = false;
    // Every playing state that names a video codec also reports automatic hardware decoding and a
    // 1.5 s cache.
    for (const auto& e : events)
        if (e.name == "state" && e.payload["playing"] == true && e.payload["videoCodec"].is_string()) {
            saw_codec = true;
            EXPECT_EQ(e.payload["hwdecCurrent"], "auto");
            EXPECT_EQ(e.payload["cacheSecs"], 1.5);
        }
    EXPECT_TRUE(saw_codec);

    // Stop keeps eof of the last item until the next load, and clears the item.
    recorder.clear();
    EXPECT_EQ(call("stop"), Json({{"ok", nullptr}}));
    const Json stopped = state();
    EXPECT_EQ(stopped["eof"], true);
    EXPECT_EQ(stopped["url"], nullptr);
    EXPECT_EQ(stopped["mediaTitle"], nullptr);
    EXPECT_EQ(stopped["videoWidth"], 0);
    EXPECT_EQ(stopped["idle"], true);
    ASSERT_FALSE(recorder.events().empty());
    // Stop emits a state event straight away.
    EXPECT_EQ(recorder.events().front().name, "state");

    // State events keep coming every half second while nothing plays.
    recorder.clear();
    // Two events within 1.6 s show the half-second timer still firing while idle.
    EXPECT_TRUE(recorder.wait_for([](const std::vector<Event>& ev) { return ev.size() >= 2; }, std::chrono::milliseconds(1600)));
}

TEST_F(HeadlessPlayer, AnAddressAnswering404EndsWithAnErrorNamingTheStatus) {
    ASSERT_EQ(call("load", {{"url", server.url("/media/missing.ts")}}), Json({{"ok", nullptr}}));
    ASSERT_TRUE(recorder.wait_for([](const std::vector<Event>& ev) {
        // Waits for two states carrying the error, which the order checks below need.
        return std::count_if(ev.begin(), ev.end(), [](const Event& e) { return e.name == "state" && e.payload["error"].is_string(); }) >= 2;
    }));
    const auto ev = recorder.events();
    const std::string text =
        "Lecture impossible : flux hors ligne, format non pris en charge ou limite de connexions atteinte (HTTP 404)";

    // In order: the error line, the end, a state with the error, and a second state.
    auto it = std::find_if(ev.begin(), ev.end(), [](const Event& e) { return e.name == "log" && e.payload["level"] == "error"; });
    ASSERT_NE(it, ev.end());
    EXPECT_EQ(it->payload["text"], text);
    // The three events after the error line must exist before they are read.
    ASSERT_LT(it + 3, ev.end());
    EXPECT_EQ((it + 1)->name, "end");
    EXPECT_EQ((it + 1)->payload, Json({{"instance", "main"}, {"reason", "error"}, {"error", text}}));
    EXPECT_EQ((it + 2)->name, "state");
    EXPECT_EQ((it + 2)->payload["error"], text);
    EXPECT_EQ((it + 3)->name, "state");
    // The failed load ends exactly once.
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const Event& e) { return e.name == "end"; }), 1);

    // The error stays after stop and goes with the next load.
    call("stop");
    EXPECT_EQ(state()["error"], text);
    call("load", {{"url", server.url("/media/clip.ts")}});
    EXPECT_EQ(state()["error"], nullptr);
    // A new load also clears eof.
    EXPECT_EQ(state()["eof"], false);
}

TEST_F(HeadlessPlayer, ABadAddressIsRefusedAndLeavesThePlayerStopped) {
    // Free text, an empty string, a missing scheme, a number and null all count as bad addresses.
    for (const Json& bad : {Json("not an address"), Json(""), Json("://x"), Json(42), Json(nullptr)}) {
        EXPECT_EQ(call("load", {{"url", bad}}), Json({{"error", "adresse invalide"}})) << bad;
    }
    // A missing url is refused with the same message.
    EXPECT_EQ(call("load", Json::object()), Json({{"error", "adresse invalide"}}));
    const Json s = state();
    EXPECT_EQ(s["url"], nullptr);
    EXPECT_EQ(s["playing"], false);
}

TEST_F(HeadlessPlayer, PauseSeekSpeedVolumeAndMuteOnAnHlsStream) {
    ASSERT_EQ(call("load", {{"url", server.url("/media/hls/index.m3u8")}, {"live", false}}), Json({{"ok", nullptr}}));
    // Waits until the length is known; the test stream is about 3 s long.
    ASSERT_TRUE(until([](const Json& s) { return s["playing"] == true && s["duration"].get<double>() > 2.5; }));
    EXPECT_NEAR(state()["duration"].get<double>(), 3.0, 0.2);

    call("pause");
    ASSERT_TRUE(until([](const Json& s) { return s["paused"] == true && s["playing"] == false; }));

    // A seek past the end lands half a second before it; a relative one below 0 at 0.
    call("seek", {{"position", 9999}});
    // 9999 is clamped to half a second before the end: about 3.0 - 0.5 = 2.5 s.
    ASSERT_TRUE(until([](const Json& s) { return std::abs(s["timePos"].get<double>() - 2.5) < 0.3; }));
    call("seek", {{"position", -30}, {"relative", true}});
    // 30 s back from about 2.5 s would be below zero, so it stops at 0.
    ASSERT_TRUE(until([](const Json& s) { return s["timePos"].get<double>() < 0.3; }));

    call("toggle_pause");
    ASSERT_TRUE(until([](const Json& s) { return s["playing"] == true; }));

    struct Speed { Json arg; double rate; };
    // Speeds are clamped to the range 0.25 to 4, and a missing speed resets to 1.
    for (const auto& c : {Speed{0.1, 0.25}, Speed{8, 4}, Speed{nullptr, 1}, Speed{1.5, 1.5}}) {
        Json args = Json::object();
        if (!c.arg.is_null()) args["speed"] = c.arg;
        call("set_speed", args);
        EXPECT_DOUBLE_EQ(state()["speed"].get<double>(), c.rate) << c.arg;
    }

    call("set_volume", {{"volume", 150}});
    // Volume is clamped to the range 0 to 100.
    EXPECT_EQ(state()["volume"], 100);
    call("set_volume", {{"volume", 40}});
    EXPECT_EQ(state()["volume"], 40);
    call("set_volume", {{"volume", -5}});
    EXPECT_EQ(state()["volume"], 0);
    call("set_volume", {{"volume", 60}});
    call("set_mute", {{"muted", true}});
    call("set_volume", {{"volume", 30}});  // only stored while muted
    Json s = state();
    EXPECT_EQ(s["muted"], true);
    EXPECT_EQ(s["volume"], 60);
    call("set_mute", {{"muted", false}});
    s = state();
    EXPECT_EQ(s["muted"], false);
    // Unmuting applies the volume stored while muted.
    EXPECT_EQ(s["volume"], 30);
}

TEST_F(HeadlessPlayer, LiveItemsHaveNoDurationAndIgnoreTheStartOffset) {
    ASSERT_EQ(call("load", {{"url", server.url("/media/hls/index.m3u8")}, {"live", true}, {"startSecs", 2}}),
              Json({{"ok", nullptr}}));
    ASSERT_TRUE(until([](const Json& s) { return s["playing"] == true && s["timePos"].get<double>() > 0; }));
    const Json s = state();
    // A live item reports duration 0 even for this HLS stream, whose length is known when it is
    // loaded as not live.
    EXPECT_EQ(s["duration"], 0);
    // A position below 1.5 s shows the 2 s start offset was not applied.
    EXPECT_LT(s["timePos"].get<double>(), 1.5);
}

TEST_F(HeadlessPlayer, TracksAreListedAndSelected) {
    ASSERT_EQ(call("load", {{"url", server.url("/media/tracks.mkv")}}), Json({{"ok", nullptr}}));
    ASSERT_TRUE(until([](const Json& s) { return s["playing"] == true && s["tracks"].size() >= 3; }));
    Json s = state();
    std::vector<Json> audio, subs;
    // Anything that is not audio is counted as a subtitle.
    for (const auto& t : s["tracks"]) (t["type"] == "audio" ? audio : subs).push_back(t);
    ASSERT_EQ(audio.size(), 2u);
    ASSERT_EQ(subs.size(), 1u);
    // Ids are numbered per kind from 1, so an audio track and the subtitle both have id 1.
    EXPECT_EQ(audio[0]["id"], 1);
    EXPECT_EQ(audio[1]["id"], 2);
    EXPECT_EQ(subs[0]["id"], 1);
    EXPECT_EQ(audio[1]["lang"], "French");
    EXPECT_EQ(s["aid"], 1);
    EXPECT_EQ(audio[0]["selected"], true);

    EXPECT_EQ(call("select_track", {{"kind", "audio"}, {"id", 2}}), Json({{"ok", nullptr}}));
    ASSERT_TRUE(until([](const Json& st) { return st["aid"] == 2; }));

    // Id 0, an id past the last audio track and a subtitle id that does not exist are each
    // refused, with the id in the message.
    for (const auto& [kind, id] : {std::pair<const char*, int>{"audio", 0}, {"audio", 3}, {"sub", 2}}) {
        EXPECT_EQ(call("select_track", {{"kind", kind}, {"id", id}}),
                  Json({{"error", "piste " + std::to_string(id) + " introuvable"}}));
    }

    // A null id turns subtitles off, and sid and subVisible show it at once, without polling.
    call("select_track", {{"kind", "sub"}, {"id", nullptr}});
    s = state();
    EXPECT_EQ(s["subVisible"], false);
    EXPECT_EQ(s["sid"], nullptr);
    call("select_track", {{"kind", "sub"}, {"id", 1}});
    ASSERT_TRUE(until([](const Json& st) { return st["sid"] == 1 && st["subVisible"] == true; }));
}

TEST_F(HeadlessPlayer, BeforeAnyLoadMethodsAnswerNullAndTheStateIsIdle) {
    // Every one of these methods, called with no arguments before any load, answers ok with null.
    for (const char* m : {"play", "pause", "toggle_pause", "stop", "seek", "set_speed", "select_track", "set_resize_mode", "set_bounds"})
        EXPECT_EQ(call(m), Json({{"ok", nullptr}})) << m;
    // set_mute without a player only changes the field.
    call("set_mute", {{"muted", true}});
    const Json s = state();
    EXPECT_EQ(s["muted"], true);
    EXPECT_EQ(s["idle"], true);
    // The volume stays at its default of 100.
    EXPECT_EQ(s["volume"], 100);
}

}  // namespace
}  // namespace orvane::native_video
