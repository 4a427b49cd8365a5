// get_settings, set_settings and app_info through the program's command
// table, on a real settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "profiles/profiles.h"
#include "settings_test_support.h"

namespace orvane {
namespace {

using testing::read_text;
using testing::SettingsHarness;
using testing::TempFolder;
using testing::write_text;

const std::string kParentalHash = "60c8e5dede6575392ba82d62944906d5";  // parental PIN 1234
const std::string kMainHash = "485a6c11ad3b4692887ca43d540a1d9d470ec503f6ca1757d7b5ceb1255db70d";  // main, 1234

// Stores a parental PIN hash and a hash on main but none on p1, so masking is checked on both a
// set and an unset PIN. p1's creation time of 7 shows that non-default values are carried through.
Settings with_pins() {
    Settings s;
    s.parental.enabled = true;
    s.parental.pin_hash = kParentalHash;
    s.profiles.list = {{"main", "", "user", kMainHash, false, 0}, {"p1", "Kid", "fox", std::nullopt, false, 7}};
    s.profiles.current = "main";
    return s;
}

TEST(SettingsCommands, GetSettingsMasksEveryStoredPinHash) {
    SettingsHarness plain;
    Json reply = plain.ok("get_settings");
    // With no hashes stored, masking leaves pinHash null rather than writing "set".
    EXPECT_TRUE(reply["parental"]["pinHash"].is_null());
    EXPECT_TRUE(reply["profiles"]["list"][0]["pinHash"].is_null());

    SettingsHarness h(with_pins());
    reply = h.ok("get_settings");
    EXPECT_EQ(reply["parental"]["pinHash"], "set");
    EXPECT_EQ(reply["profiles"]["list"][0]["pinHash"], "set");
    EXPECT_TRUE(reply["profiles"]["list"][1]["pinHash"].is_null());
    // The raw hash must appear nowhere in the serialised reply, not just under pinHash.
    EXPECT_EQ(reply.dump().find(kMainHash), std::string::npos);

    // Sending the reply back unchanged keeps both stored hashes.
    Json back = h.ok("set_settings", {{"settings", reply}});
    EXPECT_EQ(back["parental"]["pinHash"], "set");
    // The "set" marker is read as the stored value. This is checked in memory (snapshot) and in
    // the written file (saved).
    EXPECT_EQ(h.snapshot().parental.pin_hash, kParentalHash);
    EXPECT_EQ(h.snapshot().profiles.list[0].pin_hash, kMainHash);
    EXPECT_EQ(h.saved().profiles.list[0].pin_hash, kMainHash);
}

TEST(SettingsCommands, SetSettingsNeverTakesPinHashesOrProfilesFromThePage) {
    SettingsHarness h;
    Json page = h.ok("get_settings");
    page["parental"]["pinHash"] = "forged";
    // The page tries to add profile p9 and make it current.
    page["profiles"] = {{"list", {{{"id", "main"}}, {{"id", "p9"}, {"name", "Intruder"}}}}, {"current", "p9"}};
    page["theme"] = "sunset";
    Json reply = h.ok("set_settings", {{"settings", page}});
    EXPECT_EQ(reply["theme"], "sunset");
    // The forged hash is dropped, so the parental PIN stays unset.
    EXPECT_TRUE(reply["parental"]["pinHash"].is_null());
    // The stored profiles come back, one entry with main current, even though the page listed two
    // and chose p9.
    EXPECT_EQ(reply["profiles"]["list"].size(), 1u);
    EXPECT_EQ(reply["profiles"]["current"], "main");
    EXPECT_FALSE(h.snapshot().parental.pin_hash.has_value());
    EXPECT_EQ(h.saved().theme, "sunset");
}

TEST(SettingsCommands, LockedSettingsRefuseParentalChangesUntilTheParentalPinIsGiven) {
    // The clock is fixed so that advance can cross the five-minute unlock window exactly.
    testing::FixedClock clock(1'700'000'000);
    Settings locked = with_pins();
    locked.parental.lock_settings = true;
    locked.parental.lock_timeout_minutes = 5;
    SettingsHarness h(locked);
    Json page = h.ok("get_settings");
    // Other sections still change; the masked PIN sent back is no change.
    page["theme"] = "oled";
    page = h.ok("set_settings", {{"settings", page}});
    const Settings before = h.snapshot();
    ASSERT_EQ(before.theme, "oled");

    // The refusal text is compared exactly, so any change to the command's wording must be made
    // here too.
    const std::string refusal =
        "Paramètres verrouillés : saisissez le code PIN parental pour modifier le contrôle parental";
    struct Change {
        const char* field;
        Json value;
    } changes[] = {
        {"hideAdult", false}, {"lockSettings", false}, {"enabled", false},
        {"lockTimeoutMinutes", 60}, {"lockedGroups", {"Adultes"}},
    };
    // Each edit also changes the theme, so the checks below show that the whole request is
    // refused, not just its parental part.
    auto changed = [&](const Change& c) {
        Json edited = page;
        edited["parental"][c.field] = c.value;
        edited["theme"] = "forest";
        return Json{{"settings", edited}};
    };
    for (const auto& c : changes) {
        EXPECT_EQ(h.fails("set_settings", changed(c)), refusal) << c.field;
        // After a refusal, neither the record in memory nor the file has changed.
        EXPECT_EQ(h.snapshot(), before) << c.field;
        EXPECT_EQ(h.saved(), before) << c.field;
    }
    // An empty object stands for all defaults, and the default parental section differs from the
    // stored one (enabled and lockSettings are false), so it is refused too.
    EXPECT_EQ(h.fails("set_settings", {{"settings", Json::object()}}), refusal);  // the defaults

    // The right parental PIN opens the section for the unlock's time.
    EXPECT_TRUE(h.ok("verify_parental_pin", {{"pin", "1234"}}).get<bool>());
    EXPECT_EQ(h.ok("set_settings", changed(changes[0]))["parental"]["hideAdult"], false);
    // 5 * 60 + 1 is 301 seconds, one past the 300-second timeout, so the unlock has lapsed.
    clock.advance(5 * 60 + 1);
    EXPECT_EQ(h.fails("set_settings", changed(changes[3])), refusal);
    EXPECT_TRUE(h.ok("verify_parental_pin", {{"pin", "1234"}}).get<bool>());
    // parental_lock ends an unlock before its timeout.
    h.ok("parental_lock");
    EXPECT_EQ(h.fails("set_settings", changed(changes[3])), refusal);

    // Without the lock switch, or without a PIN, the section is open.
    EXPECT_TRUE(h.ok("verify_parental_pin", {{"pin", "1234"}}).get<bool>());
    // Turning lockSettings off is itself a parental change, allowed only because the PIN was just
    // verified.
    h.ok("set_settings", changed(changes[1]));
    h.ok("parental_lock");
    EXPECT_EQ(h.ok("set_settings", changed(changes[3]))["parental"]["lockTimeoutMinutes"], 60);
    // The same locked settings without a parental PIN hash leave the section open even with
    // lockSettings on.
    locked.parental.pin_hash.reset();
    SettingsHarness no_pin(locked);
    Json unprotected = no_pin.ok("get_settings");
    unprotected["parental"]["hideAdult"] = false;
    EXPECT_EQ(no_pin.ok("set_settings", {{"settings", unprotected}})["parental"]["hideAdult"], false);
}

TEST(SettingsCommands, SetSettingsWithAnEmptyObjectGivesTheDefaults) {
    Settings start = with_pins();
    start.theme = "light";
    // A non-default theme and shortcuts check that an empty page resets them as well.
    start.shortcuts = {{"play", "K"}};
    SettingsHarness h(start);
    Json reply = h.ok("set_settings", {{"settings", Json::object()}});
    Settings expected = default_settings();
    expected.parental.pin_hash = kParentalHash;
    // Only the parental PIN hash and the profiles survive an empty page; every other field takes
    // its default.
    expected.profiles = start.profiles;
    EXPECT_EQ(h.snapshot(), expected);
    // The reply is the masked form of the new record, so "set" stands in for the parental and main
    // hashes.
    EXPECT_EQ(reply, settings_to_json(mask_profile_pins(expected)));
    // The parental lock's switch comes from the page like any other key.
    EXPECT_FALSE(h.snapshot().parental.enabled);
}

TEST(SettingsCommands, SetSettingsReadingRules) {
    SettingsHarness h;
    // A key the record lacks: accepted, then neither answered nor saved.
    Json reply = h.ok("set_settings", {{"settings", {{"someNewOption", 1}, {"theme", "luna"}}}});
    EXPECT_FALSE(reply.contains("someNewOption"));
    // The unknown key is also absent from the saved file, so it is not kept.
    EXPECT_EQ(read_text(h.folder / "settings.json").find("someNewOption"), std::string::npos);

    // The page's text names theme twice: its last value counts.
    h.ok("set_settings", Json::parse(R"({"settings": {"theme": "oled", "theme": "forest"}})"));
    EXPECT_EQ(h.snapshot().theme, "forest");

    // Bounds keep their sign; three numbers are refused.
    reply = h.ok("set_settings", {{"settings", {{"mainWindowBounds", {-1200, 40, 1400, 860}}}}});
    // The reply keeps the negative x as sent, and the saved record holds the same four values.
    EXPECT_EQ(reply["mainWindowBounds"].dump(), "[-1200,40,1400,860]");
    EXPECT_EQ(h.saved().main_window_bounds, (WindowBounds{-1200, 40, 1400, 860}));

    // The page's own appearance keys come back as sent.
    reply = h.ok("set_settings", {{"settings", {{"ui", {{"textScale", 1.1}, {"logoSize", "large"}}}, {"roundedEpg", true}}}});
    EXPECT_EQ(reply["ui"]["logoSize"], "large");
    EXPECT_DOUBLE_EQ(reply["ui"]["textScale"].get<double>(), 1.1);
    EXPECT_EQ(reply["roundedEpg"], true);
    // qualityBadges was not sent, yet the reply carries it at its default of true because the
    // reply is the whole record.
    EXPECT_EQ(reply["qualityBadges"], true);

    const Settings before = h.snapshot();
    // Each refusal starts with a prefix naming the argument and the command, followed by the
    // reader's message: first a missing key, then a wrong type, a wrong length and an out-of-range
    // value.
    const std::pair<Json, std::string> refused[] = {
        {Json::object(), "invalid args `settings` for command `set_settings`: command set_settings missing required key settings"},
        {{{"settings", nullptr}}, "invalid args `settings` for command `set_settings`: invalid type: null, expected struct Settings"},
        {{{"settings", {{"profiles", "x"}}}},
         "invalid args `settings` for command `set_settings`: invalid type: string \"x\", expected struct Profiles"},
        {{{"settings", {{"mainWindowBounds", {1, 2, 3}}}}},
         "invalid args `settings` for command `set_settings`: invalid length 3, expected a tuple of size 4"},
        {{{"settings", {{"recording", {{"maxConcurrent", -1}}}}}},
         "invalid args `settings` for command `set_settings`: invalid value: integer `-1`, expected u32"},
    };
    for (const auto& [args, text] : refused) EXPECT_EQ(h.fails("set_settings", args), text);
    // The refused requests changed nothing in memory or on disk.
    EXPECT_EQ(h.snapshot(), before);
    EXPECT_EQ(h.saved(), before);
}

TEST(SettingsCommands, AFailedSaveAnswersItsErrorButTheChangeIsInForce) {
    SettingsHarness h;
    // A directory at the temporary file's path makes the save fail with EISDIR, and that system
    // text becomes the command's error.
    std::filesystem::create_directory(h.folder / "settings.json.tmp");
    std::string error = h.fails("set_settings", {{"settings", {{"theme", "oled"}}}});
    EXPECT_EQ(error, std::strerror(EISDIR));
    // The new theme is already in force in memory even though the save failed.
    EXPECT_EQ(h.ok("get_settings")["theme"], "oled");
}

class AppInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the tool paths into a fresh, empty bin folder, so both tools start unavailable
        // and each test creates what it needs.
        h.state->bin_dir = h.folder / "bin";
        std::filesystem::create_directories(h.state->bin_dir);
        h.state->mpv_path = h.state->bin_dir / "mpv";
        h.state->ffmpeg_path = h.state->bin_dir / "ffmpeg";
    }
    SettingsHarness h;
};

TEST_F(AppInfoTest, DescribesTheInstallation) {
    // The default recordings folder is in the user's videos folder.
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_config = old_config ? old_config : "";
    // HOME is redirected and XDG_CONFIG_HOME removed so the default recordings folder comes from
    // the test's home alone. Both are restored right after the call, because the environment is
    // shared by the whole process.
    setenv("HOME", (h.folder / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    Json info = h.ok("app_info");
    setenv("HOME", old_home.c_str(), 1);
    if (old_config) setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    std::vector<std::string> keys;
    for (const auto& [k, v] : info.items()) keys.push_back(k);
    // The reply's keys are checked in order, not just for presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "platform", "dataDir", "binDir", "mpvPath", "ffmpegPath",
                                              "mpvAvailable", "ffmpegAvailable", "recordingsDir", "freeSpaceBytes"}));
    EXPECT_EQ(info["version"], "0.2.37");
    EXPECT_EQ(info["platform"], "linux");
    EXPECT_EQ(info["dataDir"], h.folder.path().string());
    EXPECT_EQ(info["binDir"], (h.folder / "bin").string());
    EXPECT_EQ(info["mpvPath"], (h.folder / "bin" / "mpv").string());
    // Nothing exists at either tool path yet, so both report unavailable.
    EXPECT_EQ(info["mpvAvailable"], false);
    EXPECT_EQ(info["ffmpegAvailable"], false);
    EXPECT_EQ(info["recordingsDir"], (h.folder / "home" / "Videos" / "Orvane Player").string());
    EXPECT_TRUE(info["freeSpaceBytes"].is_null());

    for (const char* directory : {"", "/srv/recordings/"}) {
        h.state->settings->update([&](Settings& s) { s.recording.directory = directory; });
        // A set directory is reported verbatim, trailing slash included, while an empty one falls
        // back to the default folder.
        if (*directory) EXPECT_EQ(h.ok("app_info")["recordingsDir"], directory);
        else EXPECT_NE(h.ok("app_info")["recordingsDir"].get<std::string>().find("Orvane Player"), std::string::npos);
    }
}

TEST_F(AppInfoTest, PlatformOverrideChangesOnlyTheReportedPlatform) {
    const struct {
        const char* value;  // nullptr: unset
        const char* platform;
    } cases[] = {{nullptr, "linux"}, {"android", "android"}, {"tizen", "tizen"}, {"ios", "ios"},
                 {"", "linux"},      {"TIZEN", "linux"},     {"macos", "linux"}, {"../etc", "linux"}};
    for (const auto& c : cases) {
        if (c.value) setenv("ORVANE_PLATFORM_OVERRIDE", c.value, 1);
        else unsetenv("ORVANE_PLATFORM_OVERRIDE");
        Json info = h.ok("app_info");
        EXPECT_EQ(info["platform"], c.platform) << (c.value ? c.value : "(unset)");
        // The override changes the platform only; the data folder is reported as before.
        EXPECT_EQ(info["dataDir"], h.folder.path().string());
    }
    // Cleared so that later tests in the same process see no override.
    unsetenv("ORVANE_PLATFORM_OVERRIDE");
}

TEST_F(AppInfoTest, ToolsAreAvailableWhenSomethingIsAtTheirPath) {
    // Availability only asks whether something exists at the path, so a directory counts.
    std::filesystem::create_directory(h.state->mpv_path);  // a folder counts
    write_text(h.folder / "real-ffmpeg", "#!/bin/sh\n");
    std::filesystem::create_symlink(h.folder / "real-ffmpeg", h.state->ffmpeg_path);
    Json info = h.ok("app_info");
    EXPECT_EQ(info["mpvAvailable"], true);
    EXPECT_EQ(info["ffmpegAvailable"], true);

    std::filesystem::remove(h.folder / "real-ffmpeg");  // now a dangling link
    info = h.ok("app_info");
    // Existence is checked through the link, so a dangling link counts as unavailable, while the
    // path is still reported unchanged.
    EXPECT_EQ(info["ffmpegAvailable"], false);
    EXPECT_EQ(info["ffmpegPath"], h.state->ffmpeg_path.string());
}

TEST_F(AppInfoTest, PathsThatAreNotUtf8AreReplacedCharacterByCharacter) {
    // The lone 0xE9 byte is not valid UTF-8. It is replaced by U+FFFD (bytes EF BF BD), so the
    // JSON dumps without throwing.
    h.state->data_dir = std::filesystem::path("/data/caf\xe9");
    Json info = h.ok("app_info");
    EXPECT_EQ(info["dataDir"], "/data/caf\xef\xbf\xbd");
    EXPECT_NO_THROW(info.dump());
}

}  // namespace
}  // namespace orvane
