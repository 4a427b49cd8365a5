// A Unicode-aware regular expression over PCRE2 for the title rules.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "core/error.h"
#include "metadata/metadata_internal.h"

namespace orvane::metadata {
namespace {

// code_ is held as a void*; this casts it back to the PCRE2 type at each use.
pcre2_code* code_of(void* code) { return static_cast<pcre2_code*>(code); }

}  // namespace

Pattern::Pattern(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_UTF reads the pattern and the subjects as UTF-8, and PCRE2_UCP makes \d, \s and \w
    // follow Unicode properties. On failure, offset is the byte position in the pattern where
    // compiling stopped.
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP,
                          &error, &offset, nullptr);
    if (code_ == nullptr) throw Error("invalid pattern at offset " + std::to_string(offset));
}

// code_ is never null here, because the constructor throws before an object exists without
// compiled code.
Pattern::~Pattern() { pcre2_code_free(code_of(code_)); }

std::optional<Pattern::Match> Pattern::find(std::string_view text, std::size_t from) const {
    // Each call creates its own match data sized for the pattern's groups, so find keeps no state
    // between calls.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_of(code_), nullptr), &pcre2_match_data_free);
    if (!data) throw std::bad_alloc();
    // from is a byte offset. With PCRE2_UTF, an offset inside a multibyte character, or invalid
    // UTF-8, makes pcre2_match return a negative code, which gives nullopt.
    const int rc = pcre2_match(code_of(code_), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                               data.get(), nullptr);
    if (rc < 0) return std::nullopt;  // no match, or input the matcher refuses
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    Match match{ov[0], ov[1], std::nullopt};
    // group1 is set only when the first capture group took part in the match; a group that did not
    // take part stays PCRE2_UNSET.
    if (rc >= 2 && ov[2] != PCRE2_UNSET) match.group1 = std::make_pair(ov[2], ov[3]);
    return match;
}

// Only the first match from offset 0 is replaced, and the text comes back unchanged when nothing
// matches.
std::string Pattern::replace_first(std::string_view text, std::string_view with) const {
    auto match = find(text);
    if (!match) return std::string(text);
    std::string out(text.substr(0, match->begin));
    out += with;
    out += text.substr(match->end);
    return out;
}

// Each match's bytes are replaced and the gaps between matches are copied through. With the
// pattern x* on "ab" and "-", the empty matches at offsets 0, 1 and 2 give "-a-b-".
std::string Pattern::replace_all(std::string_view text, std::string_view with) const {
    std::string out;
    std::size_t pos = 0;
    std::size_t copied = 0;
    while (pos <= text.size()) {
        auto match = find(text, pos);
        if (!match) break;
        out += text.substr(copied, match->begin - copied);
        out += with;
        copied = match->end;
        // Restarting at match->end after an empty match would find the same empty match forever.
        // Stepping over the UTF-8 continuation bytes (10xxxxxx) keeps pos on a character start,
        // which PCRE2_UTF requires.
        if (match->end == match->begin) {
            // An empty match: step over one whole character.
            std::size_t next = match->end + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            // At the end of the text, next is size + 1, so no character is copied and the loop
            // ends.
            if (match->end < text.size()) out += text.substr(match->end, next - match->end);
            copied = next;
            pos = next;
        } else {
            pos = match->end;
        }
    }
    // This copies the tail after the last match; when the last match was empty at the very end,
    // copied is past size and nothing is added.
    if (copied < text.size()) out += text.substr(copied);
    return out;
}

}  // namespace orvane::metadata
