// The settings record: reading rules, the file form byte for byte, the reply
// and backup forms, and the masking of PIN hashes.
#include <gtest/gtest.h>

#include "settings/settings.h"

namespace orvane {
namespace {

// The whole file written for the defaults, key by key in record order.
constexpr std::string_view kDefaultFile = R"({
  "theme": "dark",
  "language": "fr",
  "lastPlaylistId": null,
  "lastChannelId": null,
  "epgWindowHours": 3,
  "epgUpdateIntervalHours": 24,
  "playlistUpdateIntervalHours": 24,
  "epgTimeOffsetMinutes": 0,
  "catchupTimeOffsetMinutes": 0,
  "mpvCustomArgs": [],
  "mpvVideo": {
    "hwdec": "auto-safe",
    "deinterlace": false,
    "brightness": 0,
    "contrast": 0,
    "saturation": 0,
    "gamma": 0,
    "aspect": "auto",
    "toneMapping": "auto",
    "scaleProfile": "default",
    "videoSync": "audio",
    "cacheSecs": 10,
    "networkTimeoutSecs": 30
  },
  "mpvAudio": {
    "device": "auto",
    "passthrough": false,
    "volume": 100,
    "normalize": false,
    "preferredLanguage": "",
    "audioDelayMs": 0
  },
  "subtitles": {
    "font": "Arial",
    "sizePercent": 100,
    "color": "#FFFFFF",
    "shadow": true,
    "autoSelect": false,
    "preferredLanguage": "",
    "delayMs": 0,
    "position": 100,
    "background": false
  },
  "recording": {
    "directory": null,
    "bufferBeforeSecs": 60,
    "bufferAfterSecs": 300,
    "maxConcurrent": 2,
    "container": "ts",
    "remuxOnFinish": true,
    "filenameTemplate": "{channel} - {title} - {date}"
  },
  "proxy": {
    "enabled": false,
    "kind": "socks5",
    "host": "127.0.0.1",
    "port": 1080,
    "username": null,
    "password": null,
    "applyToPlayer": true
  },
  "parental": {
    "enabled": false,
    "pinHash": null,
    "hideAdult": true,
    "lockedGroups": [],
    "lockSettings": false,
    "lockTimeoutMinutes": 15
  },
  "metadata": {
    "tmdbApiKey": null,
    "tmdbLanguage": "fr-FR",
    "opensubtitlesApiKey": null,
    "opensubtitlesUsername": null,
    "opensubtitlesPassword": null,
    "traktClientId": null,
    "traktClientSecret": null,
    "traktAccessToken": null,
    "traktRefreshToken": null,
    "traktScrobble": false,
    "traktSyncWatchlist": false
  },
  "externalPlayers": [],
  "defaultExternalPlayer": null,
  "userAgent": "OrvanePlayer/0.2",
  "collapseChannelVariants": true,
  "hidePlusOneChannels": false,
  "autoResumeVod": true,
  "resumeLastChannel": false,
  "minimizeToTray": false,
  "startMinimized": false,
  "detachedAlwaysOnTop": false,
  "detachedFrameless": true,
  "pipAlwaysOnTop": true,
  "adBreakDetection": false,
  "liveDvrMode": "short",
  "multiviewLayout": "2x2",
  "shortcuts": {},
  "mainWindowBounds": null,
  "mainWindowMaximized": false,
  "channelNamePrefixesToRemove": [],
  "channelNameSuffixesToRemove": [],
  "onboardingDone": false,
  "uiMode": "",
  "errorReports": true,
  "termsAccepted": 0,
  "startupRefresh": "daily",
  "timeFormat": "24",
  "liveSort": "default",
  "categoryLayout": "list",
  "androidExternalPlayer": "",
  "profiles": {
    "list": [],
    "current": "",
    "askAtStartup": false
  },
  "ui": {
    "textScale": 1.0,
    "logoSize": "standard"
  },
  "qualityBadges": true,
  "roundedEpg": false,
  "tvmazeEnabled": true
})";

// A record with every kind of value away from its default.
Settings busy_record() {
    // Values sit at their type's limits where there is one: the largest u16 port, the smallest i64
    // termsAccepted, and negative offsets, brightness and bounds. The round trips below must keep
    // each of them.
    Settings s;
    s.theme = "oled";
    s.last_channel_id = "pl::42";
    s.epg_time_offset_minutes = -90;
    s.mpv_custom_args = {"--no-osc", "--volume=50"};
    s.mpv_video.brightness = -10;
    s.recording.directory = "/srv/rec";
    s.recording.max_concurrent = 4;
    s.proxy.enabled = true;
    s.proxy.port = 65535;
    s.proxy.username = "user";
    s.parental.locked_groups = {"cat1", "cat2"};
    s.metadata.trakt_client_id = "client";
    s.external_players = {{"e1", "VLC", "/usr/bin/vlc", "{url}"}};
    s.shortcuts = {{"play", "Space"}, {"mute", "M"}};
    s.main_window_bounds = WindowBounds{-1200, 40, 1400, 860};
    // Written as the negated maximum minus one because 9223372036854775808 does not fit in a long
    // long literal.
    s.terms_accepted = -9223372036854775807LL - 1;
    // Main carries a 64-character hash and p1 none, so masking and the backup form are tested on
    // both.
    s.profiles.list = {{"main", "Anna", "cat", std::string(64, 'a'), false, 0},
                       {"p1", "Kid", "fox", std::nullopt, true, 1700000000}};
    s.profiles.current = "p1";
    s.ui.text_scale = 1.25;
    s.quality_badges = false;
    return s;
}

TEST(SettingsRecord, DefaultsAreWrittenKeyByKeyInTheFileForm) {
    // The file form is compared byte for byte: two-space indent, one key per line, keys in record
    // order, and textScale written as 1.0.
    EXPECT_EQ(settings_to_file_text(default_settings()), kDefaultFile);
    // An empty object and the full default file both read to the default record.
    EXPECT_EQ(settings_from_json_text("{}"), default_settings());
    EXPECT_EQ(settings_from_json_text(kDefaultFile), default_settings());
}

TEST(SettingsRecord, EveryValueSurvivesTheFileAndTheBackupForm) {
    Settings s = busy_record();
    // The three forms are file text, backup value and reply JSON, and each must read back to an
    // equal record.
    EXPECT_EQ(settings_from_json_text(settings_to_file_text(s)), s);
    EXPECT_EQ(settings_from_json_value(settings_to_value(s)), s);
    EXPECT_EQ(settings_from_json_value(settings_to_json(s)), s);
}

TEST(SettingsRecord, MissingKeysTakeTheirDefaultsAtEveryLevel) {
    Settings s = settings_from_json_text(R"({"recording": {"maxConcurrent": 4}})");
    Settings expected;
    expected.recording.max_concurrent = 4;
    // Only maxConcurrent differs from a default-constructed record; the other recording fields
    // come from the nested defaults.
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.recording.buffer_after_secs, 300u);
    EXPECT_EQ(s.recording.container, "ts");

    Profile empty = settings_from_json_text(R"({"profiles": {"list": [{}]}})").profiles.list.at(0);
    // Reading does not normalise: a profile given no keys stays empty, its avatar included, rather
    // than becoming main with "user".
    EXPECT_EQ(empty, (Profile{"", "", "", std::nullopt, false, 0}));
    ExternalPlayer player =
        settings_from_json_text(R"({"externalPlayers": [{"name": "mpv"}]})").external_players.at(0);
    EXPECT_EQ(player, (ExternalPlayer{"", "mpv", "", ""}));
}

TEST(SettingsRecord, AcceptedValues) {
    EXPECT_EQ(settings_from_json_text(R"({"epgTimeOffsetMinutes": -60})").epg_time_offset_minutes, -60);
    EXPECT_FALSE(settings_from_json_text(R"({"lastChannelId": null})").last_channel_id.has_value());
    EXPECT_EQ(settings_from_json_text(R"({"proxy": {"port": 65535}})").proxy.port, 65535);
    EXPECT_EQ(settings_from_json_text(R"({"termsAccepted": 9223372036854775807})").terms_accepted,
              9223372036854775807LL);
    EXPECT_EQ(settings_from_json_text(R"({"mainWindowBounds": [-1920, 0, 800, 600]})").main_window_bounds,
              (WindowBounds{-1920, 0, 800, 600}));
    // Whitespace before and after the object is accepted.
    EXPECT_EQ(settings_from_json_text(" \t\r\n{}\n ").theme, "dark");
    // A key the record lacks is read over, whatever it holds, and not kept.
    Settings s = settings_from_json_text(R"({"future": {"a": [1, {"b": null}]}, "theme": "luna"})");
    EXPECT_EQ(s.theme, "luna");
    // The unknown key is not written back out.
    EXPECT_EQ(settings_to_file_text(s).find("future"), std::string::npos);
}

TEST(SettingsRecord, ArrayFormFollowsTheKeyOrder) {
    // An array is read by position in the record's key order (theme, language, lastPlaylistId),
    // and the keys after it keep their defaults.
    Settings s = settings_from_json_text(R"(["oled", "en", "pl1"])");
    EXPECT_EQ(s.theme, "oled");
    EXPECT_EQ(s.language, "en");
    EXPECT_EQ(s.last_playlist_id, "pl1");
    EXPECT_EQ(s.epg_window_hours, 3u);

    // The proxy array stops after port, so username and applyToPlayer keep their defaults.
    // profiles is read as an array whose list holds one profile given as a one-element array, its
    // id.
    Settings nested = settings_from_json_text(R"({"proxy": [true, "http", "10.0.0.1", 3128], "profiles": [[["main"]], "main"]})");
    EXPECT_TRUE(nested.proxy.enabled);
    EXPECT_EQ(nested.proxy.kind, "http");
    EXPECT_EQ(nested.proxy.port, 3128);
    EXPECT_FALSE(nested.proxy.username.has_value());
    EXPECT_TRUE(nested.proxy.apply_to_player);
    EXPECT_EQ(nested.profiles.list.at(0).id, "main");
    EXPECT_EQ(nested.profiles.current, "main");

    // The whole record as an array of every value reads back the same.
    Json as_object = settings_to_json(busy_record());
    Json as_array = Json::array();
    // items() follows the reply's key order, which is the record order, so the values line up with
    // the positional reading.
    for (const auto& [key, value] : as_object.items()) as_array.push_back(value);
    EXPECT_EQ(settings_from_json_value(as_array), busy_record());
}

struct Refused {
    const char* text;
    const char* reason;  // expected start of the message
};

TEST(SettingsRecord, RefusedTextsFailTheWholeRead) {
    // Integers are strict: a float, even 3.0 or 1e2, a string or an out-of-range value is refused,
    // and an integer is not a boolean. The text reader refuses a repeated key. Trailing content, a
    // trailing comma, a bad UTF-8 byte and an empty text fail in the JSON parser itself.
    const Refused cases[] = {
        {R"({"theme": null})", "invalid type: null, expected a string"},
        {R"({"epgWindowHours": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"epgWindowHours": 3.0})", "invalid type: floating point"},
        {R"({"epgWindowHours": 1e2})", "invalid type: floating point"},
        {R"({"epgWindowHours": "3"})", "invalid type: string \"3\", expected u32"},
        {R"({"epgWindowHours": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"epgTimeOffsetMinutes": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {R"({"proxy": {"port": 70000}})", "invalid value: integer `70000`, expected u16"},
        {R"({"termsAccepted": 9223372036854775808})", "invalid value"},
        {R"({"onboardingDone": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"mpvCustomArgs": ["a", 2]})", "invalid type: integer `2`, expected a string"},
        {R"({"shortcuts": {"play": true}})", "invalid type: boolean `true`, expected a string"},
        {R"({"parental": "x"})", "invalid type: string \"x\", expected struct ParentalSettings"},
        {R"({"profiles": {"list": [7]}})", "invalid type: integer `7`, expected struct Profile"},
        {R"({"mainWindowBounds": [1, 2, 3]})", "invalid length 3, expected a tuple of size 4"},
        {R"({"mainWindowBounds": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"mainWindowBounds": [0, 0, -1, 600]})", "invalid value: integer `-1`, expected u32"},
        {R"({"recording": [null, 1, 2, 3, "ts", true, "t", "extra"]})", "invalid length 8, expected fewer"},
        {R"({"theme": "a", "theme": "a"})", "duplicate field `theme`"},
        {R"({"recording": {"container": "ts", "container": "mkv"}})", "duplicate field `container`"},
        {R"("dark")", "invalid type: string \"dark\", expected struct Settings"},
        {R"({} {})", "[json.exception.parse_error"},
        {R"({"theme": "dark",})", "[json.exception.parse_error"},
        {"{\"theme\": \"\xff\"}", "[json.exception.parse_error"},
        {"", "[json.exception.parse_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            settings_from_json_text(c.text);
            ADD_FAILURE() << "read succeeded";
        } catch (const SettingsReadError& e) {
            // rfind at position 0 checks that the message starts with the expected reason.
            EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u) << e.what();
            // The summary for the log never quotes a value of the text.
            EXPECT_EQ(e.summary().find('"'), std::string::npos) << e.summary();
        }
    }
    // An array one longer than the record's keys.
    Json too_long = settings_to_json(default_settings());
    Json values = Json::array();
    for (const auto& [key, value] : too_long.items()) values.push_back(value);
    // One value beyond the record's keys must be refused, like the over-long tuples above.
    values.push_back(true);
    EXPECT_THROW(settings_from_json_value(values), SettingsReadError);
}

TEST(SettingsRecord, ParsedValuesKeepTheLastOfARepeatedKey) {
    // The page's argument arrives parsed: a repeated key is already one.
    Json value = Json::parse(R"({"theme": "luna", "theme": "forest"})");
    // Parsing keeps the last value, forest, so the duplicate check that refuses the text form has
    // nothing to see here.
    EXPECT_EQ(settings_from_json_value(value).theme, "forest");
}

TEST(SettingsRecord, TextsAreEscapedOnlyWhereJsonRequires) {
    Settings s;
    s.theme = "a\nb\t\"q\" \\ /é\x01";
    std::string file = settings_to_file_text(s);
    EXPECT_NE(file.find(R"("theme": "a\nb\t\"q\" \\ /é\u0001",)"), std::string::npos) << file;
    // The escapes decode back to the same text.
    EXPECT_EQ(settings_from_json_text(file).theme, s.theme);
}

TEST(SettingsRecord, ReplyFormIsCompactWithSignedBounds) {
    Settings s;
    s.main_window_bounds = WindowBounds{-1200, 40, 1400, 860};
    std::string reply = settings_to_json(s).dump();
    // The reply is compact, with no spaces after colons or commas, and its keys are in record
    // order.
    EXPECT_EQ(reply.rfind(R"({"theme":"dark","language":"fr","lastPlaylistId":null,"lastChannelId":null,"epgWindowHours":3,)", 0), 0u);
    EXPECT_NE(reply.find(R"("mainWindowBounds":[-1200,40,1400,860],)"), std::string::npos);
}

TEST(SettingsRecord, CredentialsAreNullInTheFileOnly) {
    Settings s;
    s.proxy.password = "proxy-secret";
    s.metadata.tmdb_api_key = "tmdb-secret";
    s.metadata.opensubtitles_api_key = "os-key";
    s.metadata.opensubtitles_password = "os-secret";
    s.metadata.trakt_client_secret = "trakt-secret";
    s.metadata.trakt_access_token = "access-secret";
    s.metadata.trakt_refresh_token = "refresh-secret";
    s.metadata.opensubtitles_username = "os-user";
    std::string file = settings_to_file_text(s);
    // None of the credential values appears in the file.
    EXPECT_EQ(file.find("secret"), std::string::npos) << file;
    EXPECT_EQ(file.find("os-key"), std::string::npos);
    // A username is written to the file like any other value.
    EXPECT_NE(file.find(R"("opensubtitlesUsername": "os-user")"), std::string::npos);
    Settings back = settings_from_json_text(file);
    // Reading the file back leaves each listed credential empty.
    for (const auto& c : credential_fields()) EXPECT_FALSE(c.field(back).has_value()) << c.name;
    // The reply and backup forms carry them.
    EXPECT_EQ(settings_to_json(s)["metadata"]["traktAccessToken"], "access-secret");
    EXPECT_EQ(settings_to_value(s)["proxy"]["password"], "proxy-secret");
}

TEST(SettingsRecord, BackupFormSortsTheKeysOfEveryObject) {
    Settings s = busy_record();
    Json value = settings_to_value(s);
    std::vector<std::string> top;
    for (const auto& [key, v] : value.items()) top.push_back(key);
    ASSERT_GE(top.size(), 3u);
    // The first keys are in alphabetical order, not record order, where theme would come first.
    EXPECT_EQ(top[0], "adBreakDetection");
    EXPECT_EQ(top[1], "androidExternalPlayer");
    EXPECT_EQ(top[2], "autoResumeVod");
    EXPECT_TRUE(std::is_sorted(top.begin(), top.end()));
    // Sorting reaches nested objects and objects inside arrays: askAtStartup, current, list, then
    // avatar first in each profile.
    EXPECT_EQ(value["profiles"].dump().rfind(R"({"askAtStartup":false,"current":"p1","list":[{"avatar":"cat",)", 0), 0u);
    EXPECT_EQ(value["shortcuts"].dump(), R"({"mute":"M","play":"Space"})");
    // Nothing masked.
    EXPECT_EQ(value["profiles"]["list"][0]["pinHash"], std::string(64, 'a'));
}

TEST(SettingsRecord, MaskingHidesEveryStoredPinHash) {
    Settings s = busy_record();
    s.parental.pin_hash = "abc";
    Settings masked = mask_profile_pins(s);
    // Present hashes become "set", and p1's absent hash stays absent.
    EXPECT_EQ(masked.parental.pin_hash, "set");
    EXPECT_EQ(masked.profiles.list[0].pin_hash, "set");
    EXPECT_FALSE(masked.profiles.list[1].pin_hash.has_value());
    // Once the two hashes are restored, the masked copy equals s, so masking changed nothing else.
    masked.parental.pin_hash = s.parental.pin_hash;
    masked.profiles.list[0].pin_hash = s.profiles.list[0].pin_hash;
    EXPECT_EQ(masked, s);
}

}  // namespace
}  // namespace orvane
