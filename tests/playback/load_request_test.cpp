// What a load turns into before the engine sees it, and the texts built from
// engine data (track names, foreign bytes).
#include <gtest/gtest.h>

#include "commands/player_commands.h"
#include "playback/native/load_request.h"
#include "playback/native/player_state.h"
#include "core/utf8.h"

namespace orvane::native_video {
namespace {

TEST(LoadRequest, AddressesMustBeAbsolute) {
    for (const char* ok : {"http://h/x.ts", "https://u:p@h:8080/live/1.m3u8?t=1", "rtsp://cam", "file:///tmp/a.ts", "udp://@239.0.0.1:1234"})
        EXPECT_TRUE(is_valid_address(ok)) << ok;
    for (const char* bad : {"", "not an address", "/tmp/a.ts", "://h", "1http://h", "http:", "http://h/a b", "http://h/\t"})
        EXPECT_FALSE(is_valid_address(bad)) << bad;
}

TEST(LoadRequest, TheLoggedAddressKeepsOnlySchemeAndHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@panel.example:8080/live/user/secret/1.ts", "http://panel.example/…"},
        {"https://cdn.example/path?token=abc", "https://cdn.example/…"},
        {"http://[::1]:8000/x", "http://::1/…"},
        {"udp://@239.0.0.1:1234", "udp://239.0.0.1/…"},
        {"file:///tmp/a.ts", "file://…"},
        {"magnet:?xt=urn", "magnet://…"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(short_address(in), out) << in;
}

TEST(LoadRequest, MediaOptionsInOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(media_options({std::string(""), std::string(""), std::nullopt, false}),
              V({":http-user-agent=OrvanePlayer/Linux", ":network-caching=1500"}));
    EXPECT_EQ(media_options({"VLC/3", "http://ref/", 90.7, false}),
              V({":http-user-agent=VLC/3", ":http-referrer=http://ref/", ":network-caching=1500", ":start-time=90"}));
    EXPECT_EQ(media_options({std::nullopt, std::nullopt, 120.0, true}),
              V({":http-user-agent=OrvanePlayer/Linux", ":network-caching=1500"}));
    EXPECT_EQ(media_options({std::nullopt, std::nullopt, 0.0, false}).size(), 2u);
    EXPECT_EQ(media_options({std::nullopt, std::nullopt, -5.0, false}).size(), 2u);
}

TEST(LoadRequest, HeadersTheEngineCannotTake) {
    using V = std::vector<std::string>;
    EXPECT_EQ(unsent_header_names(Json{"User-Agent: a", "X-Token: 1", "Cookie: a=b"}), V({"X-Token", "Cookie"}));
    EXPECT_EQ(unsent_header_names(Json{"user-agent: a", "REFERER: b"}), V{});
    EXPECT_EQ(unsent_header_names(Json{"X-Token: 1", 5}), V{});  // not a list of texts
    EXPECT_EQ(unsent_header_names(Json("X-Token: 1")), V{});
    EXPECT_EQ(unsent_header_names(Json()), V{});
    EXPECT_EQ(unsent_header_names(Json{"NoColon"}), V({"NoColon"}));
}

TEST(PlayerState, TrackNamesSplitIntoTitleAndLanguage) {
    struct Case { const char* name; std::optional<std::string> title, lang; };
    const Case cases[] = {
        {"Français - [fre]", "Français", "fre"},
        {"[eng]", std::nullopt, "eng"},
        {"Commentaire", "Commentaire", std::nullopt},
        {"Track 1 - [English]", "Track 1", "English"},
        {"Broken [eng", "Broken [eng", std::nullopt},
        {" - [de] tail]", std::nullopt, "de"},
    };
    for (const auto& c : cases) {
        const auto t = split_track_name(c.name);
        EXPECT_EQ(t.title, c.title) << c.name;
        EXPECT_EQ(t.lang, c.lang) << c.name;
    }
    EXPECT_EQ(player_track(2, "sub", "[eng]", true),
              Json({{"id", 2}, {"type", "sub"}, {"title", nullptr}, {"lang", "eng"}, {"codec", nullptr}, {"default", false},
                    {"forced", false}, {"selected", true}, {"external", false}}));
}

TEST(PlayerState, EngineStatesMapOntoThePagesNumbering) {
    // libVLC: 0 nothing, 1 opening, 2 buffering, 3 playing, 4 paused, 5 stopped, 6 ended, 7 error.
    const std::pair<int, PlayState> cases[] = {
        {0, PlayState::Stopped}, {1, PlayState::Opening}, {2, PlayState::Buffering}, {3, PlayState::Playing},
        {4, PlayState::Paused},  {5, PlayState::Stopped}, {6, PlayState::Ended},     {7, PlayState::Error},
    };
    for (const auto& [engine, ours] : cases) EXPECT_EQ(map_engine_state(engine, true), ours) << engine;
    EXPECT_EQ(map_engine_state(3, false), PlayState::Buffering);  // playing with its cache still filling
    EXPECT_EQ(static_cast<int>(PlayState::Playing), 5);
    EXPECT_EQ(static_cast<int>(PlayState::Ended), 3);
}

TEST(Utf8Lossy, ReplacesEachIllFormedSequence) {
    const std::pair<std::string, std::string> cases[] = {
        {"état", "état"},
        {"a\xff" "b", "a\uFFFD" "b"},
        {"\xc3", "\uFFFD"},                       // truncated at the end
        {"\xe2\x82" "x", "\uFFFD" "x"},           // truncated three-byte sequence: one replacement
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},   // a surrogate is not UTF-8
        {"\xf0\x9f\x8e\xac", "\xf0\x9f\x8e\xac"}, // four bytes kept
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(utf8_lossy(in), out);
        EXPECT_EQ(is_valid_utf8(in), in == out);
    }
}

}  // namespace
}  // namespace orvane::native_video

namespace orvane {
namespace {

TEST(BridgeReply, TheCommandAnswersOkOrFailsWithTheErrorText) {
    EXPECT_EQ(read_bridge_reply(R"({"error":null,"ok":5})"), Json(5));
    EXPECT_EQ(read_bridge_reply(R"({"ok":null})"), Json());
    EXPECT_EQ(read_bridge_reply(R"({})"), Json());
    EXPECT_EQ(read_bridge_reply(R"({"ok":{"a":[1]}})"), Json({{"a", {1}}}));
    EXPECT_EQ(read_bridge_reply(R"({"error":3})"), Json());
    EXPECT_EQ(read_bridge_reply(R"([1])"), Json());
    try {
        read_bridge_reply(R"({"error":"commande inconnue : open_external","ok":1})");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "commande inconnue : open_external");
    }
    try {
        read_bridge_reply("{nope");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace orvane
