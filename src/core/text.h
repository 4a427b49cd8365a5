#pragma once
// Small text rules shared by every area: Unicode white space and trimming,
// ASCII case, strict decimals and percent-encoding. Pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The Unicode White_Space property.
bool is_unicode_white_space(std::uint32_t code_point);

// Trims Unicode white space at both ends of UTF-8 text; ill-formed bytes are
// never white space.
std::string_view trim_unicode(std::string_view text);

// A-Z lowered, every other byte kept.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
bool equals_ascii_ignoring_case(std::string_view a, std::string_view b);

// An optional sign then ASCII digits only, within the signed 64-bit range;
// no blanks.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text);

// Every byte but ASCII letters, digits and the characters of `keep` as %XX
// (upper-case hex).
std::string percent_encode(std::string_view text, std::string_view keep = {});
// The unreserved marks of an address, kept by percent_encode(text, kUrlUnreservedMarks).
inline constexpr std::string_view kUrlUnreservedMarks = "-._~";

}  // namespace orvane
