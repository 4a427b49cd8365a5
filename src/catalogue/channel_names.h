#pragma once
// The channel-name rules applied while the catalogue is written.
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// True when the ASCII-lowered text contains "adult", "xxx" or "18+".
bool is_adult_name(std::string_view name);

// Trims, then removes each configured prefix and then each suffix once, in
// list order, trimming again after each removal. Case-sensitive.
std::string clean_channel_name(std::string_view name, const std::vector<std::string>& prefixes,
                               const std::vector<std::string>& suffixes);

}  // namespace orvane
