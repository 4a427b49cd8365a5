/*
 * Trims and cleans channel names at the level of code points. trim_unicode decodes UTF-8 forwards
 * from the front and backwards from the end, and stops at the first code point that is not
 * whitespace; a bad byte counts as not whitespace. clean_channel_name trims, then removes each
 * listed prefix and suffix where it matches, trimming again after each removal. is_adult_name is a
 * case-insensitive ASCII substring test.
 */
#include "sync/names.h"

#include <cstdint>

#include "core/utf8.h"

namespace orvane {
namespace {

bool is_white(std::uint32_t c) {
    // This set matches the Unicode White_Space property. U+200B (zero-width space) is not in it.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point that starts at i (len set), or 0xFFFFFFFF for a bad byte.
std::uint32_t code_at(std::string_view s, std::size_t i, std::size_t& len) {
    const Utf8Step step = next_utf8(s, i);
    // A bad byte advances by 1 and gives 0xFFFFFFFF, which is_white rejects, so trimming stops
    // there.
    len = step.valid ? step.length : 1;
    return step.valid ? step.scalar : 0xFFFFFFFF;
}

// Start of the last code point ending at end (exclusive).
std::size_t last_start(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t len;
        if (!is_white(code_at(text, start, len))) break;
        start += len;
    }
    std::size_t end = text.size();
    while (end > start) {
        const std::size_t s = last_start(text, end);
        std::size_t len;
        const auto cp = code_at(text, s, len);
        // The bytes back from end must decode as one complete code point ending exactly at end. A
        // stray continuation byte fails this and stops the trim.
        if (s + len != end || !is_white(cp)) break;
        end = s;
    }
    return text.substr(start, end - start);
}

bool is_adult_name(std::string_view name) {
    std::string lower(name);
    // Only ASCII A-Z are lowered, so multibyte UTF-8 bytes are left unchanged. "ADULT" and "Movies
    // 18+" both match.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower.find("adult") != std::string::npos || lower.find("xxx") != std::string::npos ||
           lower.find("18+") != std::string::npos;
}

std::string clean_channel_name(std::string_view name, const std::vector<std::string>& prefixes,
                               const std::vector<std::string>& suffixes) {
    std::string_view current = trim_unicode(name);
    // Each prefix is tried once, in list order, against what remains after the earlier ones. With
    // {"FR:", "HD"}, "FR: HD News" becomes "HD News" and then "News". The comparison is byte by
    // byte and case-sensitive.
    for (const auto& prefix : prefixes) {
        if (!prefix.empty() && prefix.size() <= current.size() && current.substr(0, prefix.size()) == prefix)
            current = trim_unicode(current.substr(prefix.size()));
    }
    for (const auto& suffix : suffixes) {
        // Suffixes are handled the same way, after all the prefixes.
        if (!suffix.empty() && suffix.size() <= current.size() &&
            current.substr(current.size() - suffix.size()) == suffix)
            current = trim_unicode(current.substr(0, current.size() - suffix.size()));
    }
    return std::string(current);
}

}  // namespace orvane
