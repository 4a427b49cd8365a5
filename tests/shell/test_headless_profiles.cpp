// Profiles and their PINs through the built program in headless mode: a new
// profile gets a PIN, wrong PINs run into the shared lock-out, and after the
// wait the right PIN selects the profile. The lock-out lasts 30 real seconds
// here, since the program keeps no way to move its clock from outside.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>

#include "support/setup_support.h"
#include "shell/test_headless_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessProcess;
using testing::ipc;
using testing::parse_url_line;
using testing::ServedUrl;
using testing::StartupScratch;

// The profile with this id in a settings record (page form or file form).
const Json* profile_in(const Json& settings, const std::string& id) {
    if (!settings.contains("profiles") || !settings["profiles"].contains("list")) return nullptr;
    for (const auto& p : settings["profiles"]["list"])
        if (p.value("id", "") == id) return &p;
    return nullptr;
}

Json settings_on_disk(const StartupScratch& root) {
    return Json::parse(testing::read_file(root / "data" / "com.tarnovelt.orvaneplayer" / "settings.json"), nullptr,
                       false);
}

// Seconds of a "pin_wait:<n>" error, or -1 when the reply is not one.
int pin_wait_seconds(const Json& reply) {
    static const std::regex form("pin_wait:([0-9]+)");
    std::smatch m;
    std::string text = reply.contains("error") && reply["error"].is_string() ? reply["error"].get<std::string>() : "";
    return std::regex_match(text, m, form) ? std::stoi(m[1]) : -1;
}

TEST(HeadlessProfiles, PinLockOutThenSelectWithTheRightPin) {
    StartupScratch root;
    HeadlessProcess program(root.path());
    std::string line = program.read_line(10s);
    ServedUrl url = parse_url_line(line);
    ASSERT_GT(url.port, 0) << "first line: " << line;
    auto call = [&](const std::string& cmd, const Json& args) { return ipc(url.port, url.token, cmd, args).body; };

    // A new profile: its id is made by the core, it has no PIN yet.
    Json saved = call("profile_save", {{"id", nullptr}, {"name", "  Anna "}, {"avatar", "cat"}, {"kids", false}});
    ASSERT_TRUE(saved.contains("ok")) << saved;
    const Json& list = saved["ok"]["profiles"]["list"];
    ASSERT_EQ(list.size(), 2u) << saved;
    EXPECT_EQ(list[0]["id"], "main");
    std::string id = list[1]["id"];
    EXPECT_TRUE(std::regex_match(id, std::regex("p[0-9a-f]{10}"))) << id;
    EXPECT_EQ(list[1]["name"], "Anna");
    EXPECT_EQ(list[1]["pinHash"], nullptr);

    EXPECT_EQ(call("profile_set_pin", {{"id", id}, {"oldPin", nullptr}, {"newPin", "4821"}}), (Json{{"ok", true}}));

    // The page sees "set", never the hash; the file holds the hash.
    Json page = call("get_settings", Json::object());
    ASSERT_NE(profile_in(page["ok"], id), nullptr) << page;
    EXPECT_EQ((*profile_in(page["ok"], id))["pinHash"], "set");
    EXPECT_EQ((*profile_in(page["ok"], "main"))["pinHash"], nullptr);

    // Five wrong PINs, of every kind, answer false; nothing changes.
    for (const Json& wrong : {Json("0000"), Json("123"), Json(nullptr), Json("48210000"), Json("48a1")}) {
        EXPECT_EQ(call("profile_select", {{"id", id}, {"pin", wrong}}), (Json{{"ok", false}})) << wrong;
    }

    // The next check is refused, the right PIN included, and the lock-out
    // holds for every profile check.
    Json refused = call("profile_select", {{"id", id}, {"pin", "4821"}});
    int wait = pin_wait_seconds(refused);
    EXPECT_GE(wait, 25) << refused;
    EXPECT_LE(wait, 30) << refused;
    EXPECT_GE(pin_wait_seconds(call("profile_check_pin", {{"id", id}, {"pin", "4821"}})), 25);
    EXPECT_EQ(call("get_settings", Json::object())["ok"]["profiles"]["current"], "main");
    ASSERT_GT(wait, 0);

    // Wait it out: sleep until just before the end, then ask again until the
    // wait is over (a refused check is not counted as a failure).
    std::this_thread::sleep_for(std::chrono::seconds(wait - 1));
    Json selected;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
        selected = call("profile_select", {{"id", id}, {"pin", "4821"}});
        if (pin_wait_seconds(selected) < 0) break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(selected, (Json{{"ok", true}}));

    page = call("get_settings", Json::object());
    EXPECT_EQ(page["ok"]["profiles"]["current"], id);
    ASSERT_NE(profile_in(page["ok"], id), nullptr);
    EXPECT_EQ((*profile_in(page["ok"], id))["pinHash"], "set");

    Json file = settings_on_disk(root);
    ASSERT_NE(profile_in(file, id), nullptr) << file;
    const Json& stored = *profile_in(file, id);
    EXPECT_EQ(stored["name"], "Anna");
    EXPECT_EQ(stored["avatar"], "cat");
    EXPECT_EQ(stored["kids"], false);
    ASSERT_TRUE(stored["pinHash"].is_string()) << stored;
    EXPECT_TRUE(std::regex_match(stored["pinHash"].get<std::string>(), std::regex("[0-9a-f]{64}"))) << stored;
    EXPECT_EQ(file["profiles"]["current"], id);

    EXPECT_EQ(program.stop(SIGTERM, 5s), 0);
}

}  // namespace
}  // namespace orvane
