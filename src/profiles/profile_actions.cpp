// Creating, editing, selecting and deleting profiles. Each check runs in the
// order the page relies on: the first failing one answers.
#include <openssl/rand.h>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "profiles/profiles.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

// "p" and ten hexadecimal digits of a random version-4 UUID (its first five
// bytes, which are all random).
std::string new_profile_id(const std::vector<Profile>& list) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Loops until the id is not already in the list. Five random bytes give ten hex digits after
    // "p", for example "p3fa0c91b2e".
    for (;;) {
        unsigned char bytes[5];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw Error("no random source for a profile id");
        std::string id = "p";
        for (unsigned char b : bytes) {
            id += kHex[b >> 4];
            id += kHex[b & 0xF];
        }
        if (!find_profile(list, id)) return id;
    }
}

}  // namespace

void reject_kids_profile(AppState& state) {
    Settings snapshot = state.settings->snapshot();
    const Profile* current = find_current_profile(snapshot.profiles);
    // With no current profile found, nothing is thrown.
    if (current && current->kids) throw Error("profile_kids");
}

Settings set_current_profile(AppState& state, const std::string& id) {
    return state.settings->update([&](Settings& s) {
        // Only a real change of profile clears the last channel; reselecting the same id keeps it.
        // The id is not checked against the list.
        if (s.profiles.current != id) s.last_channel_id.reset();
        s.profiles.current = id;
    });
}

Settings remove_profile_entry(AppState& state, const std::string& id) {
    return state.settings->update([&](Settings& s) {
        auto& list = s.profiles.list;
        // An id that is not listed leaves the list as it was, but the settings are still saved.
        std::erase_if(list, [&](const Profile& p) { return p.id == id; });
    });
}

Settings save_profile(AppState& state, const std::optional<std::string>& id, std::string name,
                      const std::string& avatar, bool kids) {
    reject_kids_profile(state);
    // The name is sanitized before the emptiness checks, so a name that sanitizes to empty is
    // rejected like an empty one.
    name = sanitize_profile_name(name);
    if (!is_valid_avatar(avatar)) throw Error("profile_avatar");
    Profiles profiles = state.settings->snapshot().profiles;

    Settings saved;
    if (!id) {
        if (name.empty()) throw Error("profile_name");
        // The limit is checked on the snapshot taken above, not inside the update.
        if (profiles.list.size() >= kMaxProfiles) throw Error("profile_limit");
        saved = state.settings->update([&](Settings& s) {
            Profile p;
            // The id is drawn against the list being updated, so it cannot collide with an entry
            // added since the snapshot.
            p.id = new_profile_id(s.profiles.list);
            p.name = name;
            p.avatar = avatar;
            p.kids = kids;
            p.created_at = now_unix();
            s.profiles.list.push_back(std::move(p));
        });
    } else {
        if (!find_profile(profiles.list, *id)) throw Error("profile_unknown");
        // Only "main" may be saved with an empty name.
        if (name.empty() && *id != kMainProfileId) throw Error("profile_name");
        saved = state.settings->update([&](Settings& s) {
            for (auto& p : s.profiles.list) {
                if (p.id != *id) continue;
                p.name = name;
                p.avatar = avatar;
                // "main" can never become a kids profile, whatever kids says.
                p.kids = kids && *id != kMainProfileId;
                break;
            }
        });
    }
    return mask_profile_pins(std::move(saved));
}

void delete_profile_data(Connection& conn, std::string_view id) {
    if (id == kMainProfileId || !is_valid_profile_id(id)) return;
    // The kv pattern "p:<id>:*" matches the keys profile_kv_key builds for this id.
    conn.prepare("DELETE FROM favorites WHERE profile_id=?1").bind(1, id).run();
    conn.prepare("DELETE FROM history WHERE profile_id=?1").bind(1, id).run();
    // The id holds only digits and lower-case letters: nothing in it is a
    // GLOB wildcard.
    conn.prepare("DELETE FROM kv WHERE key GLOB ?1").bind(1, "p:" + std::string(id) + ":*").run();
}

// Selecting is allowed even from a kids profile. After a matching PIN, the switch also closes the
// parental unlock.
bool select_profile(AppState& state, const std::string& id, const std::optional<std::string>& pin) {
    Settings snapshot = state.settings->snapshot();
    const Profile* profile = find_profile(snapshot.profiles.list, id);
    if (!profile) throw Error("profile_unknown");
    if (!verify_profile_pin(state, *profile, pin)) return false;
    set_current_profile(state, id);
    parental_lock(state);
    return true;
}

bool delete_profile(AppState& state, const std::string& id, const std::optional<std::string>& pin) {
    // Checks run in order: kids, unknown, main, current, then PIN. Data rows go before the
    // settings entry, under the database lock alone.
    reject_kids_profile(state);
    Profiles profiles = state.settings->snapshot().profiles;
    const Profile* profile = find_profile(profiles.list, id);
    if (!profile) throw Error("profile_unknown");
    if (id == kMainProfileId) throw Error("profile_main");
    if (id == profiles.current) throw Error("profile_in_use");
    if (!verify_profile_pin(state, *profile, pin)) return false;
    {
        auto conn = state.db->lock();
        delete_profile_data(*conn, id);
    }
    remove_profile_entry(state, id);
    return true;
}

// Same lookup and PIN count as selecting, without changing the current profile.
bool check_profile_pin(AppState& state, const std::string& id, const std::optional<std::string>& pin) {
    Settings snapshot = state.settings->snapshot();
    const Profile* profile = find_profile(snapshot.profiles.list, id);
    if (!profile) throw Error("profile_unknown");
    return verify_profile_pin(state, *profile, pin);
}

Settings set_profiles_ask(AppState& state, bool ask) {
    reject_kids_profile(state);
    return mask_profile_pins(state.settings->update([&](Settings& s) { s.profiles.ask_at_startup = ask; }));
}

}  // namespace orvane
