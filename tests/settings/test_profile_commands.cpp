// The profile, PIN and parental lock commands through the program's command
// table, on a real settings file and database, with the clock held still.
#include <gtest/gtest.h>

#include <regex>

#include "core/kv.h"
#include "profiles/profiles.h"
#include "settings_test_support.h"
#include "profiles/profiles_state.h"

namespace orvane {
namespace {

using testing::FixedClock;
using testing::SettingsHarness;

// The fixed time at which the fixture's clock starts. New profiles take it as createdAt.
constexpr std::int64_t kT0 = 1'750'000'000;

// Hashes worked out apart from the program (sha256sum, md5sum).
const std::string kMain1234 = "485a6c11ad3b4692887ca43d540a1d9d470ec503f6ca1757d7b5ceb1255db70d";
// Profile PIN hashes take the profile id as well as the PIN, so the same PIN "1234" gives
// kMain1234 for main and kP1_1234 for p1.
const std::string kP1_1234 = "9d30e197164c9ad6b96188d363f372b0d4042f75a1d3ae55776e036ccb46d46d";
const std::string kP1_12345678 = "02ff306bb48971f99fcc88caed0e00223e026f772602a3c7a86ad02df119e93b";
const std::string kP1_9999 = "15409c95c5a4ad98e3f6f8187ef6b8fc5aee76e79ba0f9fe3b43b37720677ec1";
// Parental hashes take only the PIN. Unlike the profile hashes, they are 32 hex digits long.
const std::string kParental1234 = "60c8e5dede6575392ba82d62944906d5";
const std::string kParentalAbcd = "22b1f04ab3d0bb8fda0c8eda69f31d4f";
const std::string kParentalEmpty = "ea8ee048732ab029650222021643f730";

TEST(PinHashes, MatchIndependentlyComputedVectors) {
    EXPECT_EQ(profile_pin_hash("main", "1234"), kMain1234);
    EXPECT_EQ(profile_pin_hash("p1", "1234"), kP1_1234);
    EXPECT_EQ(profile_pin_hash("p1", "12345678"), kP1_12345678);
    EXPECT_EQ(parental_pin_hash("1234"), kParental1234);
    EXPECT_EQ(parental_pin_hash("abcd"), kParentalAbcd);
    EXPECT_EQ(parental_pin_hash(""), kParentalEmpty);
}

// main (no PIN), p1 (PIN 1234), p2 (kids, PIN 9999 hashed for p1 so that no
// PIN opens it but the parental one), p3 (no PIN).
Settings family() {
    // p2's PIN hash was made with p1's id. No profile PIN typed for p2 can match it, so only the
    // parental PIN opens p2.
    Settings s;
    s.profiles.list = {
        {"main", "", "user", std::nullopt, false, 0},
        {"p1", "Anna", "cat", kP1_1234, false, 10},
        {"p2", "Kid", "fox", kP1_9999, true, 20},
        {"p3", "Guest", "owl", std::nullopt, false, 30},
    };
    s.profiles.current = "main";
    // A last channel is set so the select test can see it cleared when the profile changes.
    s.last_channel_id = "pl::7";
    return s;
}

// clock is declared before h, so the test clock is installed before the harness starts. It is also
// destroyed after the harness, so it is removed last.
class ProfileCommands : public ::testing::Test {
protected:
    ProfileCommands() : clock(kT0), h(family(), /*with_db=*/true) {}

    // Writes the current profile straight into the settings, with no PIN check and no change to
    // the lockout count.
    void make_current(const std::string& id) {
        h.state->settings->update([&](Settings& s) { s.profiles.current = id; });
    }
    // Stores a parental hash directly, so tests can set a lock without going through
    // set_parental_pin.
    void set_parental(const std::optional<std::string>& hash, bool enabled = true) {
        h.state->settings->update([&](Settings& s) {
            s.parental.pin_hash = hash;
            s.parental.enabled = enabled;
        });
    }
    // Goes through profile_check_pin, so each wrong PIN here counts toward the shared lockout.
    bool check(const std::string& id, const std::string& pin) {
        return h.ok("profile_check_pin", {{"id", id}, {"pin", pin}}).get<bool>();
    }

    FixedClock clock;
    SettingsHarness h;
};

TEST_F(ProfileCommands, SaveCreatesAndEditsProfiles) {
    // The name is trimmed and its control character dropped, so "  Léo\a " is stored as "Léo". The
    // new profile is appended after the four family profiles, at index 4.
    Json reply = h.ok("profile_save", {{"name", "  Léo\a "}, {"avatar", "lion"}, {"kids", true}});
    const Json& created = reply["profiles"]["list"][4];
    // New ids are "p" followed by ten lowercase hex digits.
    EXPECT_TRUE(std::regex_match(created["id"].get<std::string>(), std::regex("p[0-9a-f]{10}"))) << created;
    EXPECT_EQ(created["name"], "Léo");
    EXPECT_EQ(created["avatar"], "lion");
    EXPECT_EQ(created["kids"], true);
    EXPECT_EQ(created["createdAt"], kT0);
    EXPECT_TRUE(created["pinHash"].is_null());
    // The reply is the whole record, masked.
    EXPECT_EQ(reply["profiles"]["list"][1]["pinHash"], "set");
    EXPECT_EQ(reply["theme"], "dark");
    EXPECT_EQ(h.saved().profiles.list.size(), 5u);

    // An edit keeps the PIN and the creation time.
    reply = h.ok("profile_save", {{"id", "p1"}, {"name", "Annie"}, {"avatar", "dog"}, {"kids", false}});
    EXPECT_EQ(reply["profiles"]["list"][1]["name"], "Annie");
    // Profile fields run id, name, avatar, PIN hash, kids, created, so the edit keeps kP1_1234 and
    // the creation time 10.
    EXPECT_EQ(h.snapshot().profiles.list[1], (Profile{"p1", "Annie", "dog", kP1_1234, false, 10}));

    // The main profile may lose its name but never becomes a kids profile.
    h.ok("profile_save", {{"id", "main"}, {"name", ""}, {"avatar", "user"}, {"kids", true}});
    // The requested name change and kids flag both go through to the edit, yet main comes back
    // with kids false.
    EXPECT_EQ(h.snapshot().profiles.list[0], (Profile{"main", "", "user", std::nullopt, false, 0}));
}

TEST_F(ProfileCommands, SaveRefusals) {
    const auto save = [&](Json args) { return h.fails("profile_save", args); };
    // These three refusals show that the avatar rules reject an uppercase letter, 17 characters
    // and the empty text.
    EXPECT_EQ(save({{"name", "A"}, {"avatar", "Cat"}, {"kids", false}}), "profile_avatar");
    EXPECT_EQ(save({{"name", "A"}, {"avatar", std::string(17, 'a')}, {"kids", false}}), "profile_avatar");
    EXPECT_EQ(save({{"name", "A"}, {"avatar", ""}, {"kids", false}}), "profile_avatar");
    // Once its space and control character are stripped, the name is empty.
    EXPECT_EQ(save({{"name", " \a "}, {"avatar", "cat"}, {"kids", false}}), "profile_name");
    EXPECT_EQ(save({{"id", "p9"}, {"name", "A"}, {"avatar", "cat"}, {"kids", false}}), "profile_unknown");
    // Only main may have an empty name. The same edit on p1 is refused.
    EXPECT_EQ(save({{"id", "p1"}, {"name", ""}, {"avatar", "cat"}, {"kids", false}}), "profile_name");
    // The dispatcher reports the missing key before the command itself runs.
    EXPECT_EQ(save({{"name", "A"}, {"avatar", "cat"}}),
              "invalid args `kids` for command `profile_save`: command profile_save missing required key kids");

    // Four family profiles plus these two reach six, so a seventh is refused.
    h.ok("profile_save", {{"name", "Five"}, {"avatar", "cat"}, {"kids", false}});
    h.ok("profile_save", {{"name", "Six"}, {"avatar", "cat"}, {"kids", false}});
    EXPECT_EQ(save({{"name", "Seven"}, {"avatar", "cat"}, {"kids", false}}), "profile_limit");
    // The name is checked before the limit.
    EXPECT_EQ(save({{"name", ""}, {"avatar", "cat"}, {"kids", false}}), "profile_name");
    // None of the refused saves added a profile.
    EXPECT_EQ(h.snapshot().profiles.list.size(), 6u);
}

TEST_F(ProfileCommands, KidsProfileCannotChangeProfiles) {
    make_current("p2");
    // Even with the correct old PIN, a kids profile cannot change profile settings.
    EXPECT_EQ(h.fails("profile_save", {{"name", "X"}, {"avatar", "cat"}, {"kids", false}}), "profile_kids");
    EXPECT_EQ(h.fails("profile_set_pin", {{"id", "p2"}, {"oldPin", "9999"}, {"newPin", nullptr}}), "profile_kids");
    EXPECT_EQ(h.fails("profile_delete", {{"id", "p3"}}), "profile_kids");
    EXPECT_EQ(h.fails("profiles_set_ask", {{"ask", true}}), "profile_kids");
    // Selecting and checking stay open to it.
    EXPECT_TRUE(check("p3", "0000"));
    EXPECT_TRUE(h.ok("profile_select", {{"id", "main"}}).get<bool>());
    EXPECT_EQ(h.snapshot().profiles.current, "main");
}

TEST_F(ProfileCommands, SelectChecksThePinAndClosesTheParentalUnlock) {
    EXPECT_EQ(h.fails("profile_select", {{"id", "p9"}}), "profile_unknown");
    // Both refusals leave the current profile as main.
    EXPECT_FALSE(h.ok("profile_select", {{"id", "p1"}, {"pin", nullptr}}).get<bool>());
    EXPECT_EQ(profiles_state(*h.state).pin_lockout.failures, 1);  // an absent PIN counts as a failure
    EXPECT_FALSE(h.ok("profile_select", {{"id", "p1"}, {"pin", "4321"}}).get<bool>());
    EXPECT_EQ(h.snapshot().profiles.current, "main");

    // Opens a parental unlock so the test can see that a successful switch closes it.
    profiles_state(*h.state).parental_unlock.until = kT0 + 600;
    // The right PIN resets the failure count, saves the new current profile and clears the last
    // channel.
    EXPECT_TRUE(h.ok("profile_select", {{"id", "p1"}, {"pin", "1234"}}).get<bool>());
    EXPECT_EQ(profiles_state(*h.state).pin_lockout.failures, 0);
    EXPECT_EQ(h.saved().profiles.current, "p1");
    EXPECT_FALSE(h.snapshot().last_channel_id.has_value());
    EXPECT_EQ(profiles_state(*h.state).parental_unlock.until, 0);

    // Selecting the active profile again keeps the last channel.
    h.state->settings->update([](Settings& s) { s.last_channel_id = "pl::8"; });
    profiles_state(*h.state).parental_unlock.until = kT0 + 600;
    // Reselecting the current profile keeps the last channel but still closes the parental unlock.
    EXPECT_TRUE(h.ok("profile_select", {{"id", "p1"}, {"pin", "1234"}}).get<bool>());
    EXPECT_EQ(h.snapshot().last_channel_id, "pl::8");
    EXPECT_EQ(profiles_state(*h.state).parental_unlock.until, 0);
}

TEST_F(ProfileCommands, DeleteRemovesTheProfileAndItsData) {
    {
        auto conn = h.state->db->lock();
        conn->exec("INSERT INTO playlists(id, name, kind, added_at) VALUES('pl', 'List', 'm3u', 0)");
        // Only p1's favorite should go with the profile. Main's favorite, which points at the same
        // item, must stay.
        conn->exec("INSERT INTO favorites(profile_id, item_id, kind, playlist_id, added_at) VALUES('p1', 'pl::1', 'live', 'pl', 0), ('main', 'pl::1', 'live', 'pl', 0)");
        conn->exec("INSERT INTO history(profile_id, item_id, kind, playlist_id, watched_at) VALUES('p1', 'pl::2', 'movie', 'pl', 0)");
        // profile_kv_key builds the key "p:p1:order:fav:pl", which is read back raw at the end of
        // the test.
        kv_set(*conn, profile_kv_key("p1", "order:fav:pl"), "[]");
    }
    // The refusal for an unknown id, for main and for the profile in use all come before the PIN
    // is checked.
    EXPECT_EQ(h.fails("profile_delete", {{"id", "p9"}}), "profile_unknown");
    EXPECT_EQ(h.fails("profile_delete", {{"id", "main"}, {"pin", "0000"}}), "profile_main");
    make_current("p3");
    EXPECT_EQ(h.fails("profile_delete", {{"id", "p3"}, {"pin", "0000"}}), "profile_in_use");
    EXPECT_EQ(profiles_state(*h.state).pin_lockout.failures, 0);  // refused before any PIN check

    // A wrong PIN answers false rather than an error, and the profile stays in the list.
    EXPECT_FALSE(h.ok("profile_delete", {{"id", "p1"}, {"pin", "0000"}}).get<bool>());
    EXPECT_NE(find_profile(h.snapshot().profiles.list, "p1"), nullptr);

    EXPECT_TRUE(h.ok("profile_delete", {{"id", "p1"}, {"pin", "1234"}}).get<bool>());
    EXPECT_EQ(find_profile(h.saved().profiles.list, "p1"), nullptr);
    // Four profiles minus p1 leaves three.
    EXPECT_EQ(h.saved().profiles.list.size(), 3u);
    auto conn = h.state->db->lock();
    auto count = [&](const char* sql) {
        auto st = conn->prepare(sql);
        st.step();
        return st.int64(0);
    };
    // Main's favorite remains, while p1's favorite and history are gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM favorites"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM history"), 0);
    EXPECT_FALSE(kv_get(*conn, "p:p1:order:fav:pl").has_value());
}

TEST_F(ProfileCommands, CheckPinNeedsItsPinArgument) {
    EXPECT_EQ(h.fails("profile_check_pin", {{"id", "p1"}}),
              "invalid args `pin` for command `profile_check_pin`: command profile_check_pin missing required key pin");
    EXPECT_EQ(h.fails("profile_check_pin", {{"id", "p9"}, {"pin", "1234"}}), "profile_unknown");
    EXPECT_TRUE(check("p1", "1234"));
    // Main has no PIN, so an empty PIN opens it.
    EXPECT_TRUE(check("main", ""));
}

TEST_F(ProfileCommands, FiveFailuresStartAThirtySecondWait) {
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(check("p1", "0000"));
    // After five failures, even the right PIN is refused. The error text carries the seconds left
    // in the wait.
    EXPECT_EQ(h.fails("profile_check_pin", {{"id", "p1"}, {"pin", "1234"}}), "pin_wait:30");
    EXPECT_EQ(h.fails("profile_select", {{"id", "p1"}, {"pin", "1234"}}), "pin_wait:30");
    // The wait applies to every command that checks a profile PIN.
    EXPECT_EQ(h.fails("profile_delete", {{"id", "p1"}, {"pin", "1234"}}), "pin_wait:30");
    EXPECT_EQ(h.fails("profile_set_pin", {{"id", "p1"}, {"oldPin", "1234"}, {"newPin", "5555"}}), "pin_wait:30");
    clock.advance(12);
    // 12 seconds into the 30-second wait, 30 − 12 = 18 seconds remain.
    EXPECT_EQ(h.fails("profile_check_pin", {{"id", "p1"}, {"pin", "1234"}}), "pin_wait:18");
    // A profile without a PIN is open even now.
    EXPECT_TRUE(check("p3", ""));
    clock.advance(17);
    // After 12 + 17 = 29 seconds, 1 second remains.
    EXPECT_EQ(h.fails("profile_check_pin", {{"id", "p1"}, {"pin", "1234"}}), "pin_wait:1");
    // After 30 seconds the wait is over.
    clock.advance(1);
    // The wait is over and the count starts again from zero.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(check("p1", "0000"));
    // p2 fails anyway, since its hash was made for p1. This is the fifth failure in a row, so the
    // wait starts again.
    EXPECT_FALSE(check("p2", "0000"));  // failures on other profiles add up
    EXPECT_EQ(h.fails("profile_check_pin", {{"id", "p1"}, {"pin", "1234"}}), "pin_wait:30");
}

TEST_F(ProfileCommands, WrongParentalPinsShareTheLockOut) {
    // The five failures come from two verify calls, one set_parental_pin call and two profile
    // checks: 2 + 1 + 2 = 5.
    set_parental(kParental1234);
    // Wrong parental PINs, by either command, count with wrong profile PINs.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(h.ok("verify_parental_pin", {{"pin", "0000"}}).get<bool>());
    EXPECT_FALSE(h.ok("set_parental_pin", {{"oldPin", "0000"}, {"newPin", "9999"}}).get<bool>());
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(check("p1", "0000"));
    EXPECT_EQ(h.fails("verify_parental_pin", {{"pin", "1234"}}), "pin_wait:30");
    EXPECT_EQ(h.fails("set_parental_pin", {{"oldPin", "1234"}, {"newPin", "9999"}}), "pin_wait:30");
    EXPECT_EQ(h.fails("profile_check_pin", {{"id", "p1"}, {"pin", "1234"}}), "pin_wait:30");
    // During the wait, the right parental PIN opens no unlock window and the stored hash stays
    // unchanged.
    EXPECT_EQ(profiles_state(*h.state).parental_unlock.until, 0);
    EXPECT_EQ(h.snapshot().parental.pin_hash, kParental1234);
    clock.advance(30);
    EXPECT_TRUE(h.ok("verify_parental_pin", {{"pin", "1234"}}).get<bool>());
    // The right parental PIN ends the run of failures.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(h.ok("verify_parental_pin", {{"pin", "0000"}}).get<bool>());
    // Only four failures follow the reset, one short of five, so the check still runs.
    EXPECT_TRUE(check("p1", "1234"));
}

TEST_F(ProfileCommands, ASuccessEndsARunOfFailures) {
    // Four failures followed by a success, twice over, never reach the five needed for a wait.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(check("p1", "0000"));
    EXPECT_TRUE(check("p1", "1234"));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(check("p1", "0000"));
    EXPECT_TRUE(check("p1", "1234"));
}

TEST_F(ProfileCommands, PinsOfTheWrongFormNeverMatch) {
    // Hashes stored for these very texts: only the form check can refuse them.
    h.state->settings->update([](Settings& s) {
        // p1 gets three digits and p3 gets a letter. Both hashes match their texts, so any refusal
        // can only come from the form rule.
        s.profiles.list[1].pin_hash = profile_pin_hash("p1", "123");
        s.profiles.list[3].pin_hash = profile_pin_hash("p3", "12a4");
    });
    EXPECT_FALSE(check("p1", "123"));
    EXPECT_FALSE(check("p3", "12a4"));
    h.state->settings->update([](Settings& s) { s.profiles.list[1].pin_hash = profile_pin_hash("p1", "123456789"); });
    // Nine digits are refused, while eight are accepted just below.
    EXPECT_FALSE(check("p1", "123456789"));
    h.state->settings->update([](Settings& s) { s.profiles.list[1].pin_hash = kP1_12345678; });
    EXPECT_TRUE(check("p1", "12345678"));
}

TEST_F(ProfileCommands, TheParentalPinOpensEveryProfile) {
    set_parental(kParental1234);
    // p1 would open with its own PIN 1234 anyway. p2 opens only through the parental PIN.
    EXPECT_TRUE(check("p1", "1234"));
    EXPECT_TRUE(check("p2", "1234"));
    EXPECT_FALSE(check("p2", "1111"));
    // A parental PIN of letters fails the profile PIN form and opens nothing.
    set_parental(kParentalAbcd);
    // The parental hash matches "abcd", yet the letters fail the profile PIN form first.
    EXPECT_FALSE(check("p2", "abcd"));
}

TEST_F(ProfileCommands, SetPin) {
    // Checking the unknown id comes first, even though oldPin is absent.
    EXPECT_EQ(h.fails("profile_set_pin", {{"id", "p9"}, {"newPin", "1234"}}), "profile_unknown");
    // A wrong old PIN answers false rather than an error.
    EXPECT_FALSE(h.ok("profile_set_pin", {{"id", "p1"}, {"oldPin", "0000"}, {"newPin", "4444"}}).get<bool>());
    // With the right old PIN, a three-digit new PIN is refused and the stored hash stays.
    EXPECT_EQ(h.fails("profile_set_pin", {{"id", "p1"}, {"oldPin", "1234"}, {"newPin", "123"}}), "profile_pin");
    EXPECT_EQ(h.snapshot().profiles.list[1].pin_hash, kP1_1234);

    EXPECT_TRUE(h.ok("profile_set_pin", {{"id", "p1"}, {"oldPin", "1234"}, {"newPin", "12345678"}}).get<bool>());
    EXPECT_EQ(h.saved().profiles.list[1].pin_hash, kP1_12345678);
    // An empty new PIN removes the hash altogether.
    EXPECT_TRUE(h.ok("profile_set_pin", {{"id", "p1"}, {"oldPin", "12345678"}, {"newPin", ""}}).get<bool>());
    EXPECT_FALSE(h.saved().profiles.list[1].pin_hash.has_value());

    // A profile without a PIN takes one whatever oldPin holds.
    EXPECT_TRUE(h.ok("profile_set_pin", {{"id", "main"}, {"oldPin", "junk"}, {"newPin", "1234"}}).get<bool>());
    EXPECT_EQ(h.saved().profiles.list[0].pin_hash, kMain1234);
    // get_settings masks the new hash as "set".
    EXPECT_EQ(h.ok("get_settings")["profiles"]["list"][0]["pinHash"], "set");
}

TEST_F(ProfileCommands, AskAtStartupAnswersTheMaskedRecord) {
    set_parental(kParental1234);
    Json reply = h.ok("profiles_set_ask", {{"ask", true}});
    EXPECT_EQ(reply["profiles"]["askAtStartup"], true);
    EXPECT_EQ(reply["parental"]["pinHash"], "set");
    EXPECT_EQ(reply["profiles"]["list"][1]["pinHash"], "set");
    // The raw hash text appears nowhere in the reply.
    EXPECT_EQ(reply.dump().find(kP1_1234), std::string::npos);
    EXPECT_TRUE(h.saved().profiles.ask_at_startup);
}

TEST_F(ProfileCommands, ParentalPinChanges) {
    // No PIN stored: any old PIN passes; an empty new one stores none.
    EXPECT_TRUE(h.ok("set_parental_pin", {{"oldPin", nullptr}, {"newPin", ""}}).get<bool>());
    EXPECT_FALSE(h.snapshot().parental.pin_hash.has_value());
    EXPECT_FALSE(h.snapshot().parental.enabled);

    // Setting a PIN also switches the lock on.
    EXPECT_TRUE(h.ok("set_parental_pin", {{"newPin", "1234"}}).get<bool>());
    EXPECT_EQ(h.saved().parental.pin_hash, kParental1234);
    EXPECT_TRUE(h.saved().parental.enabled);
    EXPECT_EQ(h.ok("get_settings")["parental"]["pinHash"], "set");

    // Once a PIN is stored, a null or wrong old PIN answers false and leaves the hash unchanged.
    EXPECT_FALSE(h.ok("set_parental_pin", {{"oldPin", nullptr}, {"newPin", "9"}}).get<bool>());
    EXPECT_FALSE(h.ok("set_parental_pin", {{"oldPin", "4321"}, {"newPin", "9"}}).get<bool>());
    EXPECT_EQ(h.snapshot().parental.pin_hash, kParental1234);

    // Leaving out newPin clears the PIN and switches the lock off.
    EXPECT_TRUE(h.ok("set_parental_pin", {{"oldPin", "1234"}}).get<bool>());
    EXPECT_FALSE(h.saved().parental.pin_hash.has_value());
    EXPECT_FALSE(h.saved().parental.enabled);
}

TEST_F(ProfileCommands, ParentalUnlockWindow) {
    set_parental(kParental1234);
    h.state->settings->update([](Settings& s) { s.parental.lock_timeout_minutes = 0; });
    EXPECT_FALSE(h.ok("parental_is_unlocked").get<bool>());
    EXPECT_FALSE(h.ok("verify_parental_pin", {{"pin", "0000"}}).get<bool>());
    EXPECT_TRUE(h.ok("verify_parental_pin", {{"pin", "1234"}}).get<bool>());
    // A timeout of 0 minutes still opens the window for 60 seconds.
    EXPECT_EQ(profiles_state(*h.state).parental_unlock.until, kT0 + 60);

    h.state->settings->update([](Settings& s) { s.parental.lock_timeout_minutes = 15; });
    EXPECT_TRUE(h.ok("verify_parental_pin", {{"pin", "1234"}}).get<bool>());
    // 15 minutes gives kT0 + 15 × 60 = kT0 + 900.
    EXPECT_EQ(profiles_state(*h.state).parental_unlock.until, kT0 + 900);
    clock.set(kT0 + 900);
    // The window includes its last second: kT0 + 900 is still open and kT0 + 901 is not.
    EXPECT_TRUE(h.ok("parental_is_unlocked").get<bool>());
    clock.set(kT0 + 901);
    EXPECT_FALSE(h.ok("parental_is_unlocked").get<bool>());

    clock.set(kT0);
    EXPECT_TRUE(h.ok("verify_parental_pin", {{"pin", "1234"}}).get<bool>());
    // parental_lock answers null and closes the window at once.
    EXPECT_TRUE(h.ok("parental_lock").is_null());
    EXPECT_FALSE(h.ok("parental_is_unlocked").get<bool>());

    // With the lock switched off, everything is unlocked whatever the time.
    set_parental(kParental1234, false);
    // With the lock off, the window does not matter.
    EXPECT_TRUE(h.ok("parental_is_unlocked").get<bool>());
    EXPECT_EQ(h.fails("verify_parental_pin", Json::object()),
              "invalid args `pin` for command `verify_parental_pin`: command verify_parental_pin missing required key pin");
}

TEST_F(ProfileCommands, VerifyWithoutAStoredPinOpensNothing) {
    set_parental(std::nullopt, true);
    // With the lock on but no hash stored, verify answers true, yet it opens no window and adult
    // content stays hidden.
    EXPECT_TRUE(h.ok("verify_parental_pin", {{"pin", "anything"}}).get<bool>());
    EXPECT_EQ(profiles_state(*h.state).parental_unlock.until, 0);
    EXPECT_FALSE(h.ok("parental_is_unlocked").get<bool>());
    EXPECT_TRUE(hide_adult_content(*h.state));
}

TEST_F(ProfileCommands, AdultContentFilter) {
    // Lock off: shown.
    EXPECT_FALSE(hide_adult_content(*h.state));
    // Lock on and closed: hidden; open: shown; expired: hidden again.
    set_parental(kParental1234);
    EXPECT_TRUE(hide_adult_content(*h.state));
    h.ok("verify_parental_pin", {{"pin", "1234"}});
    EXPECT_FALSE(hide_adult_content(*h.state));
    // 901 seconds later, the window opened with the default settings has ended.
    clock.advance(15 * 60 + 1);
    EXPECT_TRUE(hide_adult_content(*h.state));
    // hideAdult off: shown while locked.
    h.state->settings->update([](Settings& s) { s.parental.hide_adult = false; });
    EXPECT_FALSE(hide_adult_content(*h.state));
    // A kids profile always hides, also with the lock off or open.
    make_current("p2");
    // The kids profile still hides adult content, although hideAdult was switched off just above.
    EXPECT_TRUE(hide_adult_content(*h.state));
    set_parental(std::nullopt, false);
    // Even with no PIN and the lock off, a kids profile hides adult content.
    EXPECT_TRUE(hide_adult_content(*h.state));
    EXPECT_EQ(current_profile_id(*h.state), "p2");
}

}  // namespace
}  // namespace orvane
