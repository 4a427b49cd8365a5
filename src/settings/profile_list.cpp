// The forms of profile ids, avatars and names, and the repair of the
// profile list held by the settings.
#include "settings/profile_list.h"

#include <algorithm>

#include "core/text.h"
#include "core/utf8.h"

namespace orvane {

namespace {

// Only ASCII digits and lower-case letters pass. Upper case and every byte of a multi-byte
// character fail, and is_token's length limit counts bytes.
bool is_id_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

bool is_token(std::string_view text, std::size_t max_len) {
    return !text.empty() && text.size() <= max_len && std::all_of(text.begin(), text.end(), is_id_char);
}

// These are the C0 controls, DEL and the C1 controls.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_white_space(char32_t c) { return is_unicode_white_space(c); }

// Leading white space goes in one erase, and trailing white space is popped from the back.
void trim(std::vector<char32_t>& chars) {
    auto first = std::find_if_not(chars.begin(), chars.end(), is_white_space);
    chars.erase(chars.begin(), first);
    while (!chars.empty() && is_white_space(chars.back())) chars.pop_back();
}

}  // namespace

bool is_valid_profile_id(std::string_view id) { return is_token(id, 24); }

bool is_valid_avatar(std::string_view avatar) { return is_token(avatar, 16); }

// The name is handled as code points, so the 24-character cap counts characters: 30 "é" (60 bytes)
// become 24 "é" (48 bytes).
std::string sanitize_profile_name(std::string_view name) {
    std::vector<char32_t> chars = decode_utf8_lossy(name);
    chars.erase(std::remove_if(chars.begin(), chars.end(), is_control), chars.end());
    trim(chars);
    if (chars.size() > 24) chars.resize(24);
    // Cutting at 24 can leave white space at the new end, for example when the 24th character is a
    // space, so the name is trimmed again.
    trim(chars);
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) append_utf8(out, c);
    return out;
}

void normalize_profiles(Profiles& profiles) {
    auto& list = profiles.list;

    // The first profile with a given id is kept. Later duplicates and invalid ids are dropped, and
    // the survivors keep their order.
    std::vector<Profile> kept;
    kept.reserve(list.size());
    for (auto& p : list) {
        if (!is_valid_profile_id(p.id)) continue;
        bool seen = std::any_of(kept.begin(), kept.end(), [&](const Profile& k) { return k.id == p.id; });
        if (!seen) kept.push_back(std::move(p));
    }
    list = std::move(kept);

    auto main = std::find_if(list.begin(), list.end(), [](const Profile& p) { return p.id == kMainProfileId; });
    if (main == list.end()) {
        Profile fresh;
        fresh.id = std::string(kMainProfileId);
        fresh.avatar = "user";
        list.insert(list.begin(), std::move(fresh));
    } else if (main != list.begin()) {
        // Rotating [begin, main+1) brings main to the front and moves the profiles before it back
        // one place, in their order.
        std::rotate(list.begin(), main, main + 1);
    }

    // The cut comes after main is first, so main always survives. The list holds at least main
    // here, so front() exists.
    if (list.size() > kMaxProfiles) list.resize(kMaxProfiles);
    list.front().kids = false;

    for (auto& p : list) {
        p.name = sanitize_profile_name(p.name);
        if (!is_valid_avatar(p.avatar)) p.avatar = "user";
    }
    // This check runs after the cut, so a current profile beyond the sixth falls back to main.
    if (!find_profile(list, profiles.current)) profiles.current = std::string(kMainProfileId);
}

const Profile* find_profile(const std::vector<Profile>& list, std::string_view id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == id; });
    return it == list.end() ? nullptr : &*it;
}

const Profile* find_current_profile(const Profiles& profiles) { return find_profile(profiles.list, profiles.current); }

}  // namespace orvane
