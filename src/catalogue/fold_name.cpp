#include "catalogue/fold_name.h"

#include <cstdint>

#include "core/text.h"
#include "core/utf8.h"

namespace orvane {
namespace {

// U+00E0..U+00FF: base letter, or 0 where the character is kept.
constexpr char kLatin1Small[32] = {
    'a', 'a', 'a', 'a', 'a', 'a', 0,   'c',  // à á â ã ä å æ ç
    'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // è é ê ë ì í î ï
    0,   'n', 'o', 'o', 'o', 'o', 'o', 0,    // ð ñ ò ó ô õ ö ÷
    'o', 'u', 'u', 'u', 'u', 'y', 0,   'y',  // ø ù ú û ü ý þ ÿ
};

// The scalar at text[i]; an ill-formed byte comes back alone as 0xFFFFFFFF
// so it is copied unchanged.
std::uint32_t decode_at(std::string_view text, std::size_t i, std::size_t& len) {
    const Utf8Step step = next_utf8(text, i);
    len = step.valid ? step.length : 1;
    return step.valid ? step.scalar : 0xFFFFFFFF;
}

}  // namespace

std::string fold_name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Byte ranges of the output that hold white space at the ends are cut
    // afterwards; track where the last non-blank character ended.
    std::size_t first_kept = std::string::npos;
    std::size_t end_kept = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        const std::uint32_t cp = decode_at(text, i, len);
        const std::size_t start = out.size();
        if (cp >= 0xE0 && cp <= 0xFF && kLatin1Small[cp - 0xE0] != 0) {
            out.push_back(kLatin1Small[cp - 0xE0]);
        } else if (cp >= 'A' && cp <= 'Z') {
            out.push_back(static_cast<char>(cp + 32));
        } else {
            out.append(text.substr(i, len));
        }
        if (cp == 0xFFFFFFFF || !is_unicode_white_space(cp)) {
            if (first_kept == std::string::npos) first_kept = start;
            end_kept = out.size();
        }
        i += len;
    }
    if (first_kept == std::string::npos) return {};
    return out.substr(first_kept, end_kept - first_kept);
}

}  // namespace orvane
