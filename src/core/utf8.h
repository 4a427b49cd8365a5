#pragma once
// UTF-8 for bytes that come from outside (lists, panels, file names, player
// events). Ill-formed input never stops a reader: each maximal ill-formed
// subpart reads as one U+FFFD, the way browsers and ICU repair text, so a
// repaired text looks the same wherever it is shown.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One step through a byte text. A well-formed sequence answers its scalar
// value; an ill-formed one answers U+FFFD with valid false and length the
// bytes of its maximal subpart (at least 1).
struct Utf8Step {
    char32_t scalar;
    std::size_t length;
    bool valid;
};
// pos must be below text.size().
Utf8Step next_utf8(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);
std::string utf8_lossy(std::string_view text);
// In place, without a copy when the text is already valid. Answers whether
// it was valid.
bool make_valid_utf8(std::string& text);
std::vector<char32_t> decode_utf8_lossy(std::string_view text);

// scalar must be a Unicode scalar value (no surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t scalar);

}  // namespace orvane
