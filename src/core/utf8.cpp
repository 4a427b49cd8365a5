/*
 * Every reader walks text through next_utf8, which checks the lead byte and then the allowed range
 * of each continuation byte. The check, the repair and the in-place repair first measure the
 * well-formed prefix. Valid text is therefore copied whole or left untouched, and only the rest is
 * decoded step by step, each ill-formed subpart becoming one U+FFFD.
 */
#include "core/utf8.h"

namespace orvane {

Utf8Step next_utf8(std::string_view text, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need;
    char32_t cp;
    // The second byte's range is narrower after E0, ED, F0 and F4: that is
    // what rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // Leads C0 and C1 could only start overlong forms. They, stray continuation bytes and F5 to FF
    // all fall to the last branch as one bad byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // When the text ends mid-sequence, the subpart is the lead and the continuation bytes read
        // so far, so E2 82 at the very end has length 2.
        if (pos + k >= text.size()) return {kReplacementCharacter, k, false};
        const auto b = static_cast<unsigned char>(text[pos + k]);
        // The offending byte is not part of the subpart and starts the next step. E0 80 gives
        // length 1, since 80 is below A0; then 80 alone is read as its own step.
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {kReplacementCharacter, k, false};
        // For E2 82 AC the value goes 2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return {cp, need + 1, true};
}

namespace {

// Length of the well-formed prefix of text.
std::size_t valid_prefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = next_utf8(text, i);
        if (!step.valid) break;
        i += step.length;
    }
    return i;
}

// text repaired, given that its first `from` bytes are well-formed.
std::string repaired(std::string_view text, std::size_t from) {
    std::string out;
    // Each replacement takes three bytes and may stand for a single byte, so repaired text can be
    // longer than the input.
    out.reserve(text.size() + (from == text.size() ? 0 : 16));
    out.append(text.substr(0, from));
    for (std::size_t i = from; i < text.size();) {
        const Utf8Step step = next_utf8(text, i);
        if (step.valid) out.append(text.substr(i, step.length));
        else append_utf8(out, kReplacementCharacter);
        i += step.length;
    }
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return valid_prefix(text) == text.size(); }

std::string utf8_lossy(std::string_view text) { return repaired(text, valid_prefix(text)); }

bool make_valid_utf8(std::string& text) {
    // Most texts are valid and stay untouched.
    const std::size_t valid = valid_prefix(text);
    if (valid == text.size()) return true;
    text = repaired(text, valid);
    return false;
}

std::vector<char32_t> decode_utf8_lossy(std::string_view text) {
    std::vector<char32_t> out;
    // There is at most one scalar per byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = next_utf8(text, i);
        out.push_back(step.scalar);
        i += step.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace orvane
