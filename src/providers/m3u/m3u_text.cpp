// UTF-8 helpers: validation with replacement, lower case.
#include <cctype>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string>

#include "providers/m3u/m3u.h"

namespace orvane {

namespace {

// Decodes one valid UTF-8 sequence at s[i]; answers its length, 0 when invalid.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    std::size_t left = s.size() - i;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    auto cont = [&](std::size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF && cont(1)) {
        cp = ((c & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
        cp = ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        cp = ((c & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

// Length of the longest prefix of an invalid sequence that a decoder would
// replace by one U+FFFD (the "maximal subpart" rule).
std::size_t invalid_length(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t need = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    std::size_t k = 1;
    for (; k <= need && i + k < s.size(); ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        unsigned char lo = 0x80, hi = 0xBF;
        if (k == 1) {
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        if (d < lo || d > hi) break;
    }
    return k;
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

locale_t utf8_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

bool is_letter(char32_t cp) {
    locale_t loc = utf8_locale();
    return loc ? iswalpha_l(static_cast<wint_t>(cp), loc) != 0 : (cp < 0x80 && std::isalpha(static_cast<int>(cp)));
}

}  // namespace

bool make_valid_utf8(std::string& text) {
    std::size_t i = 0;
    char32_t cp = 0;
    // Fast path: most lists are valid and stay untouched.
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = decode_at(text, i, cp);
        if (len == 0) break;
        i += len;
    }
    if (i == text.size()) return true;
    std::string out;
    out.reserve(text.size() + 16);
    out.append(text, 0, i);
    while (i < text.size()) {
        std::size_t len = decode_at(text, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += invalid_length(text, i);
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    text = std::move(out);
    return false;
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    locale_t loc = utf8_locale();
    std::size_t i = 0;
    char32_t prev = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t len = decode_at(text, i, cp);
        if (len == 0) {
            out += text[i];
            ++i;
            prev = 0;
            continue;
        }
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp);
        } else if (cp == 0x130) {
            out += "i\xCC\x87";  // İ lowers to i with a combining dot
        } else if (cp == 0x3A3) {
            // Capital sigma lowers to the final form at the end of a word.
            char32_t next = 0;
            bool has_next = i < text.size() && decode_at(text, i, next) > 0;
            bool final_form = prev != 0 && is_letter(prev) && !(has_next && is_letter(next));
            append_utf8(out, final_form ? U'\u03C2' : U'\u03C3');
        } else {
            append_utf8(out, loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp);
        }
        prev = cp;
    }
    return out;
}

}  // namespace orvane
