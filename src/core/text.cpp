/*
 * Trimming decodes code points at each end through next_utf8 and stops at the first one that is
 * not white space. The case, decimal and percent helpers work on single ASCII bytes and allocate
 * only for the strings they answer.
 */
#include "core/text.h"

#include <limits>

#include "core/utf8.h"

namespace orvane {
namespace {

// The code point that starts at i (len set), or 0xFFFFFFFF for a bad byte.
std::uint32_t code_at(std::string_view s, std::size_t i, std::size_t& len) {
    const Utf8Step step = next_utf8(s, i);
    len = step.valid ? step.length : 1;
    return step.valid ? step.scalar : 0xFFFFFFFF;
}

// Start of the last code point ending at end (exclusive).
std::size_t last_start(std::string_view s, std::size_t end) {
    // end must be above zero. Walking back over continuation bytes stops at most four bytes before
    // end, so a run of stray continuation bytes never leads further back than the longest
    // sequence.
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

}  // namespace

bool is_unicode_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t len;
        if (!is_unicode_white_space(code_at(text, start, len))) break;
        start += len;
    }
    std::size_t end = text.size();
    while (end > start) {
        const std::size_t s = last_start(text, end);
        std::size_t len;
        const auto cp = code_at(text, s, len);
        // A sequence that does not end exactly at end stops the trim, so ill-formed bytes at the
        // end stay. Such a sequence is a truncated one, or continuation bytes left over.
        if (s + len != end || !is_unicode_white_space(cp)) break;
        end = s;
    }
    return text.substr(start, end - start);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::optional<std::int64_t> parse_signed_decimal(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Accumulated as a negative number so the minimum fits.
    std::int64_t value = 0;
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Rejects a digit that would take value below the minimum. With digit 9, (kMin + 9) / 10
        // rounds toward zero to -922337203685477579, so a value of -922337203685477580 fails,
        // while digit 8 lands exactly on the minimum.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // A positive text such as "9223372036854775808" reaches the minimum, but its negation would
    // not fit.
    if (value == kMin) return std::nullopt;
    return -value;
}

std::string percent_encode(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A NUL byte is encoded even when keep holds one.
        if (alnum || (c != 0 && keep.find(ch) != std::string_view::npos)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // The high nibble comes first, then the low one: a space, 0x20, becomes "%20".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace orvane
