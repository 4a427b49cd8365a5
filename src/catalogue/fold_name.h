#pragma once
// The folded form of a display name, stored in every `name_folded` column and
// compared by every name search. Stored rows and searches must fold alike, so
// this function must not change without rewriting the stored columns.
#include <string>
#include <string_view>

namespace orvane {

// ASCII capitals lowered, the small accented Latin-1 letters à..ÿ mapped to
// their base letter (æ, ð, ÷, þ kept), everything else copied, then trimmed
// of Unicode white space at both ends.
std::string fold_name(std::string_view text);

}  // namespace orvane
