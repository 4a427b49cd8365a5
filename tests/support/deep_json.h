#pragma once
// Hostile JSON for the tests of every reader of outside JSON: nesting far
// past any real document (60,000 levels, about 120 KB as arrays).
#include <cstddef>
#include <string>

namespace orvane::testing {

inline constexpr std::size_t kHostileDepth = 60000;

// [[[...]]] nested `levels` deep.
inline std::string deep_json_arrays(std::size_t levels = kHostileDepth) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// {"a":{"a":...{}}} nested `levels` deep.
inline std::string deep_json_objects(std::size_t levels = kHostileDepth) {
    std::string text;
    text.reserve(levels * 6);
    for (std::size_t i = 1; i < levels; ++i) text += "{\"a\":";
    text += "{}";
    text.append(levels - 1, '}');
    return text;
}

}  // namespace orvane::testing
