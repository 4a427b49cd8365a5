// The parental PIN, its timed unlock, and the adult-content filter that the
// catalogue queries ask.
#include <algorithm>

#include "core/app_state.h"
#include "core/clock.h"
#include "profiles/profiles.h"
#include "settings/settings_store.h"
#include "profiles/profiles_state.h"

namespace orvane {

Settings store_parental_pin(AppState& state, const std::optional<std::string>& new_pin) {
    std::optional<std::string> hash;
    // The hash is made before the update, so the callback only assigns. No PIN, or an empty one,
    // both clears the hash and turns the lock off.
    if (new_pin && !new_pin->empty()) hash = parental_pin_hash(*new_pin);
    return state.settings->update([&](Settings& s) {
        s.parental.pin_hash = hash;
        s.parental.enabled = hash.has_value();
    });
}

bool set_parental_pin(AppState& state, const std::optional<std::string>& old_pin,
                      const std::optional<std::string>& new_pin) {
    Settings snapshot = state.settings->snapshot();
    // With no stored PIN, any old_pin, even none, is accepted. Otherwise a missing old_pin counts
    // as a failed attempt.
    if (const auto& stored = snapshot.parental.pin_hash) {
        check_pin_wait(state);
        if (!count_pin_attempt(state, old_pin && parental_pin_hash(*old_pin) == *stored)) return false;
    }
    store_parental_pin(state, new_pin);
    return true;
}

bool verify_parental_pin(AppState& state, const std::string& pin) {
    Settings snapshot = state.settings->snapshot();
    const auto& stored = snapshot.parental.pin_hash;
    // No parental PIN: the answer is true and no timed unlock is opened.
    if (!stored) return true;
    check_pin_wait(state);
    if (!count_pin_attempt(state, parental_pin_hash(pin) == *stored)) return false;
    // The timeout is clamped to at least one minute, so 0 or -5 gives 60 seconds, and 15 gives now
    // plus 900 seconds.
    std::int64_t minutes = std::max<std::int64_t>(snapshot.parental.lock_timeout_minutes, 1);
    std::int64_t until = now_unix() + minutes * 60;
    std::lock_guard lock(profiles_state(state).parental_unlock.mutex);
    profiles_state(state).parental_unlock.until = until;
    return true;
}

bool parental_is_unlocked(AppState& state) {
    Settings snapshot = state.settings->snapshot();
    // This asks "enabled", not whether a hash exists.
    if (!snapshot.parental.enabled) return true;
    std::int64_t now = now_unix();
    std::lock_guard lock(profiles_state(state).parental_unlock.mutex);
    // The bound is inclusive: the unlock still holds at the very second stored in until.
    return now <= profiles_state(state).parental_unlock.until;
}

bool parental_section_editable(AppState& state, const ParentalSettings& stored) {
    // No PIN or no "lock settings": the section is editable without looking at the unlock.
    if (!stored.pin_hash || !stored.lock_settings) return true;
    std::int64_t now = now_unix();
    std::lock_guard lock(profiles_state(state).parental_unlock.mutex);
    return now <= profiles_state(state).parental_unlock.until;
}

void parental_lock(AppState& state) {
    std::lock_guard lock(profiles_state(state).parental_unlock.mutex);
    // Zero lies in the past of any current clock, so this closes the unlock at once.
    profiles_state(state).parental_unlock.until = 0;
}

bool hide_adult_content(AppState& state) {
    Settings snapshot = state.settings->snapshot();
    const Profile* current = find_current_profile(snapshot.profiles);
    // A kids profile hides adult items whatever the parental settings say.
    if (current && current->kids) return true;
    if (!snapshot.parental.enabled || !snapshot.parental.hide_adult) return false;
    std::int64_t now = now_unix();
    std::lock_guard lock(profiles_state(state).parental_unlock.mutex);
    // The strict "<" mirrors the "<=" of parental_is_unlocked: at the second equal to until, items
    // still show.
    return profiles_state(state).parental_unlock.until < now;
}

}  // namespace orvane
