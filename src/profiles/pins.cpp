// Profile PINs: their hash, the check with its shared lock-out, and PIN
// changes. The hash forms are those stored in settings.json.
#include <openssl/evp.h>

#include <algorithm>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/error.h"
#include "profiles/profiles.h"
#include "settings/settings_store.h"
#include "profiles/profiles_state.h"

namespace orvane {

namespace {

// Five consecutive failures start a 30-second wait.
constexpr int kFailuresBeforeWait = 5;
constexpr std::int64_t kWaitSecs = 30;

// Writes two lower-case hex characters per digest byte, high nibble first; for example 0xA7 gives
// "a7". Throws Error when the digest fails.
std::string hex_digest(const EVP_MD* md, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &len, md, nullptr) != 1) throw Error("digest failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

}  // namespace

// The profile id is part of the hashed text, so one PIN on two profiles gives two different
// hashes. The SHA-256 output is 64 hex characters.
std::string profile_pin_hash(std::string_view profile_id, std::string_view pin) {
    std::string data = "quvane-hostiby-mek:";
    data.append(profile_id);
    data += ':';
    data.append(pin);
    return hex_digest(EVP_sha256(), data);
}

// The MD5 output is 32 hex characters.
std::string parental_pin_hash(std::string_view pin) {
    std::string data = "twelqarum-zob:";
    data.append(pin);
    return hex_digest(EVP_md5(), data);
}

// "123" (too short) and "12a4" (a letter) both fail.
bool is_profile_pin_form(std::string_view pin) {
    return pin.size() >= 4 && pin.size() <= 8 &&
           std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// wait_until is copied under the mutex and compared outside it. If it was set 30 seconds from now,
// this throws "pin_wait:30". A zero or past value gives a negative left, so there is no throw.
void check_pin_wait(AppState& state) {
    std::int64_t wait_until;
    {
        std::lock_guard lock(profiles_state(state).pin_lockout.mutex);
        wait_until = profiles_state(state).pin_lockout.wait_until;
    }
    std::int64_t left = wait_until - now_unix();
    if (left >= 1) throw Error("pin_wait:" + std::to_string(left));
}

// The counter and wait are shared by every profile and the parental PIN. A match clears both. The
// fifth failure resets the counter and starts the wait, so five more failures are needed after it
// ends.
bool count_pin_attempt(AppState& state, bool match) {
    std::lock_guard lock(profiles_state(state).pin_lockout.mutex);
    if (match) {
        profiles_state(state).pin_lockout.failures = 0;
        profiles_state(state).pin_lockout.wait_until = 0;
        return true;
    }
    if (++profiles_state(state).pin_lockout.failures >= kFailuresBeforeWait) {
        profiles_state(state).pin_lockout.failures = 0;
        profiles_state(state).pin_lockout.wait_until = now_unix() + kWaitSecs;
    }
    return false;
}

bool verify_profile_pin(AppState& state, const Profile& profile, const std::optional<std::string>& pin) {
    // A profile without a PIN neither checks nor touches the lock-out.
    if (!profile.pin_hash) return true;
    check_pin_wait(state);

    std::optional<std::string> parental_hash = state.settings->snapshot().parental.pin_hash;
    std::string given = pin.value_or("");
    bool match = false;
    // Text outside the 4–8 digit form counts as a failure without hashing. So a parental PIN of
    // another shape cannot open a profile.
    if (is_profile_pin_form(given)) {
        match = profile_pin_hash(profile.id, given) == *profile.pin_hash ||
                (parental_hash && parental_pin_hash(given) == *parental_hash);
    }

    return count_pin_attempt(state, match);
}

bool set_profile_pin(AppState& state, const std::string& id, const std::optional<std::string>& old_pin,
                     const std::optional<std::string>& new_pin) {
    // Checks run in order: kids profile, unknown id, old PIN (counted in the lock-out), then the
    // new PIN's form.
    reject_kids_profile(state);
    Settings snapshot = state.settings->snapshot();
    const Profile* profile = find_profile(snapshot.profiles.list, id);
    if (!profile) throw Error("profile_unknown");
    if (!verify_profile_pin(state, *profile, old_pin)) return false;

    std::optional<std::string> hash;
    // No new PIN, or an empty one, removes the profile's PIN.
    if (new_pin && !new_pin->empty()) {
        if (!is_profile_pin_form(*new_pin)) throw Error("profile_pin");
        hash = profile_pin_hash(id, *new_pin);
    }
    state.settings->update([&](Settings& s) {
        for (auto& p : s.profiles.list) {
            if (p.id != id) continue;
            p.pin_hash = hash;
            break;
        }
    });
    return true;
}

}  // namespace orvane
