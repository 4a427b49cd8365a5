#pragma once
// UTF-8 to Unicode scalar values and back; a malformed byte sequence reads
// as U+FFFD, so every text these answer is valid UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

std::vector<char32_t> decode_utf8_lossy(std::string_view text);
void append_utf8(std::string& out, char32_t scalar);
std::string lossy_utf8(std::string_view text);

}  // namespace orvane
