// The filters of every text that leaves the machine in a report: addresses
// cut down to scheme and host, known secrets removed, lengths capped.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdio>

#include "core/http.h"
#include "core/utf8.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"

namespace orvane {

namespace {

// The single character "…" (U+2026), three bytes in UTF-8, stands in for every part of an address
// that is removed and marks a cut made by truncate_ellipsis.
constexpr std::string_view kEllipsis = "\u2026";

// The characters a URL scheme may hold. redact_urls walks back over these from each "://" to find
// where the scheme starts.
bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alnum(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// White space as address_end and trim_white_space see it: tab through carriage return, space, NEL,
// no-break space, the Unicode space separators, and the line and paragraph separators.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Letters and digits of any script. The C.UTF-8 locale's classes cover the
// letters and decimal digits; the other numeric characters (superscripts,
// fractions, circled numbers) are listed here.
bool is_unicode_alnum(char32_t c) {
    // ASCII is settled here without the locale, so a plain letter or digit never depends on
    // whether C.UTF-8 exists on the system.
    if (c < 0x80) return is_ascii_alnum(static_cast<char>(c));
    // Created once, on the first call, and kept for the whole process. A system without C.UTF-8
    // gets null here and falls through to the block test below.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr) && iswalnum_l(static_cast<wint_t>(c), utf8)) return true;
    if (c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0xBC && c <= 0xBE)) return true;
    // Superscripts and subscripts, number forms, enclosed alphanumerics and the circled dingbat
    // digits all count as digits, whether or not the locale is present.
    if ((c >= 0x2070 && c <= 0x2089) || (c >= 0x2150 && c <= 0x2189) || (c >= 0x2460 && c <= 0x24FF) ||
        (c >= 0x2776 && c <= 0x2793))
        return true;
    // Without the locale, any character outside the punctuation and symbol
    // blocks counts as a letter.
    if (utf8 == static_cast<locale_t>(nullptr))
        return !(c <= 0xBF || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) ||
                 (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF0F) ||
                 c == 0xFFFD || (c >= 0x1F000 && c <= 0x1FAFF));
    // With the locale present, a character that it rejects and the lists above miss is not a
    // letter: U+00D7 "×" gives false.
    return false;
}

// Accepts a host only when every character is valid UTF-8 and is either a letter or digit of any
// script or one of "-.:[]_". The colon and brackets let a port and an IPv6 literal through, so
// "[::1]:8080" passes. An empty host fails.
bool is_valid_host(std::string_view host) {
    if (host.empty()) return false;
    for (std::size_t i = 0; i < host.size();) {
        Utf8Step step = next_utf8(host, i);
        i += step.length;
        char32_t c = step.scalar;
        // The step is taken before this check, but a broken sequence ends the test at once, so no
        // invalid host is accepted.
        if (!step.valid) return false;
        if (c == '-' || c == '.' || c == ':' || c == '[' || c == ']' || c == '_') continue;
        if (!is_unicode_alnum(c)) return false;
    }
    return true;
}

// Where the address body that starts at `from` ends.
std::size_t address_end(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"' || c == '\'' || c == ')' || c == '<' || c == '>') return i;
        Utf8Step step = next_utf8(text, i);
        if (step.valid && is_unicode_space(step.scalar)) return i;
        i += step.length;
    }
    return i;
}

std::string shortened(const std::string& scheme, std::string_view body) {
    std::size_t authority_end = body.find_first_of("/?#");
    std::string_view authority = body.substr(0, authority_end);
    std::size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (!is_valid_host(host)) return scheme + "://" + std::string(kEllipsis);

    std::string_view rest = authority_end == std::string_view::npos ? std::string_view() : body.substr(authority_end);
    std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    std::size_t slash = path.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = segment.rfind('.');
    std::string out = scheme + "://" + std::string(host);
    // The extension of the last path segment is kept only when it has 1 to 5 ASCII letters or
    // digits. "/a/B.MP4" gives "/….mp4", while "file.backup1" and a segment ending in "." fall
    // through to the plain "/…".
    if (dot != std::string_view::npos && dot + 1 < segment.size()) {
        std::string_view ext = segment.substr(dot + 1);
        if (ext.size() <= 5 && std::all_of(ext.begin(), ext.end(), is_ascii_alnum)) {
            out += "/";
            out += kEllipsis;
            out += ".";
            for (char c : ext) out += ascii_lower(c);
            return out;
        }
    }
    if (rest.size() > 1) {
        out += "/";
        out += kEllipsis;
    }
    return out;
}

// ASCII case-insensitive search.
std::size_t find_folded(std::string_view haystack, std::string_view needle, std::size_t from) {
    // An empty needle, or one longer than the haystack, gives no match. Only ASCII letters are
    // folded; bytes from 0x80 up must match exactly, so non-ASCII parts of a secret are compared
    // case-sensitively.
    if (needle.empty() || haystack.size() < needle.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && ascii_lower(haystack[i + k]) == ascii_lower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// Covers the C0 and C1 controls and DEL. The mask test (c & 0xFFFE) == 0xFFFE catches the last two
// code points of every plane, and c >= 0xF0000 covers the two supplementary private-use planes.
bool is_non_printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // Separators other than the space, format characters, private use,
    // non-characters.
    if (c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
        (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C ||
        c == 0x6DD || c == 0x70F || c == 0x180E || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
        (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE ||
        (c >= 0xE0000 && c <= 0xE007F) || c >= 0xF0000)
        return true;
    return false;
}

// Marks that only combine with the character before them.
bool is_combining(char32_t c) {
    // Combining marks of several scripts, the variation selectors and the emoji skin-tone
    // modifiers. debug_quoted writes these as escapes so that a mark cannot attach itself to the
    // quote or escape printed before it.
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x483 && c <= 0x489) || (c >= 0x591 && c <= 0x5BD) ||
           (c >= 0x610 && c <= 0x61A) || (c >= 0x64B && c <= 0x65F) || c == 0x670 || (c >= 0x6D6 && c <= 0x6DC) ||
           (c >= 0x6DF && c <= 0x6E4) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF);
}

}  // namespace

std::string redact_urls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t mark = text.find("://", pos);
        if (mark == std::string_view::npos) break;
        std::size_t run = mark;
        while (run > pos && is_scheme_char(text[run - 1])) --run;
        std::size_t letter = run;
        while (letter < mark && !is_ascii_letter(text[letter])) ++letter;
        if (letter == mark) {
            out.append(text.substr(pos, mark + 3 - pos));
            pos = mark + 3;
            continue;
        }
        out.append(text.substr(pos, letter - pos));
        std::string scheme;
        for (char c : text.substr(letter, mark - letter)) scheme += ascii_lower(c);
        std::size_t end = address_end(text, mark + 3);
        out += shortened(scheme, text.substr(mark + 3, end - mark - 3));
        pos = end;
    }
    // The text after the last address, or the whole text when there is none, is copied in one
    // piece.
    if (pos < text.size()) out.append(text.substr(pos));
    return out;
}

// start skips leading valid spaces. end follows the byte after the last character that is not a
// space, so inner spaces stay. An all-space text gives "". An invalid sequence counts as content
// and is kept.
std::string trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        Utf8Step step = next_utf8(text, start);
        if (!step.valid || !is_unicode_space(step.scalar)) break;
        start += step.length;
    }
    std::size_t end = start;
    for (std::size_t i = start; i < text.size();) {
        Utf8Step step = next_utf8(text, i);
        i += step.length;
        if (!step.valid || !is_unicode_space(step.scalar)) end = i;
    }
    return std::string(text.substr(start, end - start));
}

// The cut backs over UTF-8 continuation bytes to a lead byte, so no character is split, and the
// result can exceed limit by the three bytes of the ellipsis. With limit 5, "abcdé" (6 bytes) is
// cut at 4 and gives "abcd…". text[cut] is always in range because the text is longer than limit.
std::string truncate_ellipsis(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string out(text.substr(0, cut));
    out += kEllipsis;
    return out;
}

std::string scrub_secrets(std::string_view text, const std::vector<std::string>& secrets) {
    // Every form a secret may take in a text: as stored, and percent-encoded
    // as it appears in addresses. Longest first, so that a secret holding
    // another one goes whole.
    std::vector<std::string> forms;
    for (const auto& secret : secrets) {
        if (secret.size() < 4) continue;
        forms.push_back(secret);
        std::string encoded = url_encode(secret);
        // The encoded form is added only when url_encode changes the secret, so a secret that
        // stays the same is listed once.
        if (encoded != secret) forms.push_back(std::move(encoded));
    }
    std::sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());

    std::string out(text);
    // Each form runs over the result of the previous one, so a longer secret is already replaced
    // before a shorter one inside it is searched for.
    for (const auto& form : forms) {
        std::string next;
        std::size_t pos = 0;
        // The search resumes after each hit, so matches are taken left to right and never overlap.
        for (std::size_t hit; (hit = find_folded(out, form, pos)) != std::string::npos; pos = hit + form.size()) {
            next.append(out, pos, hit - pos);
            next += "***";
        }
        // pos stays 0 only when there was no hit, since every hit moves it past a form of at least
        // four bytes. out is then kept without a copy.
        if (pos == 0) continue;
        next.append(out, pos, std::string::npos);
        out = std::move(next);
    }
    return out;
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char32_t c : decode_utf8_lossy(text)) {
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        if (is_non_printable(c) || is_combining(c)) {
            char code[16];
            std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(c));
            out += code;
        } else {
            append_utf8(out, c);
        }
    }
    out += "\"";
    return out;
}

}  // namespace orvane
