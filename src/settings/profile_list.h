#pragma once
// The rules of the profile list stored in the settings: the forms of ids,
// avatars and names, and the repair that runs after every load and change.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace orvane {

inline constexpr std::string_view kMainProfileId = "main";
inline constexpr std::size_t kMaxProfiles = 6;

// Forms: an id is 1 to 24 bytes of 0-9 and a-z; an avatar 1 to 16 of them.
bool is_valid_profile_id(std::string_view id);
bool is_valid_avatar(std::string_view avatar);

// No control characters, no white space at either end, at most 24
// characters (Unicode scalar values).
std::string sanitize_profile_name(std::string_view name);

// Repairs the list in place: valid unique ids, "main" present and first and
// never a kids profile, at most six, names sanitised, bad avatars "user", a
// current id that names no listed profile "main". Runs after every load and
// every change of the settings.
void normalize_profiles(Profiles& profiles);

const Profile* find_profile(const std::vector<Profile>& list, std::string_view id);
const Profile* find_current_profile(const Profiles& profiles);

}  // namespace orvane
