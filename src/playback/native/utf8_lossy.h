#pragma once
// Reading foreign bytes as text: every ill-formed UTF-8 sequence becomes one
// U+FFFD, the rest is kept as it is.
#include <string>
#include <string_view>

namespace orvane::native_video {

bool is_valid_utf8(std::string_view bytes);
std::string utf8_lossy(std::string_view bytes);

}  // namespace orvane::native_video
