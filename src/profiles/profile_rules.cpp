// The active profile and the scoping of per-profile SQL and keys.
#include "core/app_state.h"
#include "profiles/profiles.h"
#include "settings/settings_store.h"

namespace orvane {

std::string resolve_profile_id(const Profiles& profiles) {
    const Profile* current = find_current_profile(profiles);
    // A current id that fails is_valid_profile_id falls back to "main", like a missing one.
    if (current && is_valid_profile_id(current->id)) return current->id;
    return std::string(kMainProfileId);
}

std::string current_profile_id(AppState& state) { return resolve_profile_id(state.settings->snapshot().profiles); }

std::string scope_sql_to_profile(std::string_view sql, std::string_view profile_id) {
    // Only digits and lower-case letters ever go between the quotes.
    std::string quoted = "'" + std::string(is_valid_profile_id(profile_id) ? profile_id : kMainProfileId) + "'";
    std::string out;
    out.reserve(sql.size() + 16);
    std::size_t pos = 0;
    for (;;) {
        // Matches are replaced left to right without overlap; scanning resumes just after each
        // "@@P".
        std::size_t hit = sql.find("@@P", pos);
        if (hit == std::string_view::npos) break;
        out.append(sql.substr(pos, hit - pos));
        out += quoted;
        pos = hit + 3;
    }
    out.append(sql.substr(pos));
    return out;
}

std::string profile_kv_key(std::string_view profile_id, std::string_view key) {
    // Example: id "p0a1b2c3d4e" with key "volume" gives "p:p0a1b2c3d4e:volume", while "main" gives
    // "volume".
    if (profile_id == kMainProfileId || !is_valid_profile_id(profile_id)) return std::string(key);
    return "p:" + std::string(profile_id) + ":" + std::string(key);
}

}  // namespace orvane
