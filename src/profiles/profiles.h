#pragma once
// User profiles (at most six, "main" always first), their PINs with the
// shared lock-out, the parental PIN with its timed unlock, and the scoping
// of per-profile SQL and key-value keys to the active profile.
//
// Failures are thrown as Error with the short code the page maps to its own
// message: "profile_unknown", "profile_main", "profile_in_use",
// "profile_kids", "profile_pin", "profile_avatar", "profile_name",
// "profile_limit", or "pin_wait:" and the seconds left. A wrong PIN is no
// error: the operations answer false.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_list.h"
#include "settings/settings.h"

namespace orvane {

struct AppState;
class Connection;

// The active profile id: the current one when listed and valid, else "main".
std::string resolve_profile_id(const Profiles& profiles);
std::string current_profile_id(AppState& state);

// Replaces every "@@P" by the quoted profile id ('main' for an invalid id).
std::string scope_sql_to_profile(std::string_view sql, std::string_view profile_id);

// A per-profile key of the kv table: "p:" + id + ":" + key, or the key
// unchanged for "main" and for an invalid id.
std::string profile_kv_key(std::string_view profile_id, std::string_view key);

// Throws "profile_kids" while the active profile is a kids profile.
void reject_kids_profile(AppState& state);

// Profile changes; each saves the settings and answers the saved copy (or
// throws the save's Error, the change staying in force in memory).
Settings set_current_profile(AppState& state, const std::string& id);
Settings remove_profile_entry(AppState& state, const std::string& id);
// Creates (no id) or edits a profile; answers the saved copy with its PIN
// hashes masked.
Settings save_profile(AppState& state, const std::optional<std::string>& id, std::string name,
                      const std::string& avatar, bool kids);

// Favourites, history and "p:<id>:" keys of a profile; nothing for "main"
// or an invalid id. The caller holds the database lock.
void delete_profile_data(Connection& conn, std::string_view id);

// Bodies of the profile commands. False: the PIN did not match.
bool select_profile(AppState& state, const std::string& id, const std::optional<std::string>& pin);
bool delete_profile(AppState& state, const std::string& id, const std::optional<std::string>& pin);
bool check_profile_pin(AppState& state, const std::string& id, const std::optional<std::string>& pin);
Settings set_profiles_ask(AppState& state, bool ask);  // masked

// PIN hashes as stored in settings.json (lower-case hexadecimal).
std::string profile_pin_hash(std::string_view profile_id, std::string_view pin);
std::string parental_pin_hash(std::string_view pin);

// A profile PIN is 4 to 8 ASCII digits.
bool is_profile_pin_form(std::string_view pin);

// True without a PIN on the profile; otherwise counts failures into the
// shared lock-out (five in a row: 30 seconds of "pin_wait:<secs>"). The
// parental PIN opens every profile as well.
bool verify_profile_pin(AppState& state, const Profile& profile, const std::optional<std::string>& pin);
// The shared lock-out, for profile and parental PINs alike: throws
// "pin_wait:<secs>" while it runs; counting a wrong PIN may start it.
void check_pin_wait(AppState& state);
bool count_pin_attempt(AppState& state, bool match);
bool set_profile_pin(AppState& state, const std::string& id, const std::optional<std::string>& old_pin,
                     const std::optional<std::string>& new_pin);

// The parental PIN: store (none or empty removes it and turns the lock off),
// change, verify (opens the timed unlock), and the state of the unlock.
Settings store_parental_pin(AppState& state, const std::optional<std::string>& new_pin);
bool set_parental_pin(AppState& state, const std::optional<std::string>& old_pin,
                      const std::optional<std::string>& new_pin);
bool verify_parental_pin(AppState& state, const std::string& pin);
bool parental_is_unlocked(AppState& state);
void parental_lock(AppState& state);

// Whether the parental settings may change now: always, unless a parental
// PIN is set, "lock settings" is on and the timed unlock has run out. Takes
// the stored section, so that it can be asked under the settings write lock.
bool parental_section_editable(AppState& state, const ParentalSettings& stored);

// Whether catalogue queries leave adult items out: always for a kids
// profile, else while the parental lock hides adult content and is closed.
bool hide_adult_content(AppState& state);

}  // namespace orvane
