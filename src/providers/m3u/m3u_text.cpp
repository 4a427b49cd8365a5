// Lower case for names and searches.
#include <cctype>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string>

#include "core/utf8.h"
#include "providers/m3u/m3u.h"

namespace orvane {

namespace {

// Built once by the static initializer, trying both spellings of the UTF-8 C locale. It is null
// when neither exists, and callers then fall back to ASCII-only behaviour.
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

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    locale_t loc = utf8_locale();
    std::size_t i = 0;
    char32_t prev = 0;
    while (i < text.size()) {
        const Utf8Step step = next_utf8(text, i);
        // An invalid byte is copied as it is. Resetting `prev` means a following sigma does not
        // count as coming after a letter.
        if (!step.valid) {
            out += text[i];
            ++i;
            prev = 0;
            continue;
        }
        const char32_t cp = step.scalar;
        i += step.length;
        if (cp < 0x80) {
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp);
        } else if (cp == 0x130) {
            out += "i\xCC\x87";  // İ lowers to i with a combining dot
        } else if (cp == 0x3A3) {
            // Capital sigma lowers to the final form at the end of a word.
            bool letter_next = false;
            if (i < text.size()) {
                const Utf8Step next = next_utf8(text, i);
                letter_next = next.valid && is_letter(next.scalar);
            }
            // Final sigma is chosen only after a letter and not before one. For example, "ΟΔΟΣ"
            // ends in ς, while a lone "Σ" lowers to σ.
            bool final_form = prev != 0 && is_letter(prev) && !letter_next;
            append_utf8(out, final_form ? U'\u03C2' : U'\u03C3');
        } else {
            // Other code points go through `towlower_l`; without a locale they are kept unchanged.
            append_utf8(out, loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp);
        }
        prev = cp;
    }
    return out;
}

}  // namespace orvane
