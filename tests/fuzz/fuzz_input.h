#pragma once
// What the harnesses share: the fuzzer's bytes as text, a first byte that
// picks which reader gets the rest, and provider answers read as the
// program reads them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace orvane::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

struct Choice {
    unsigned which = 0;
    std::string_view rest;
};

// The first byte chooses one of `count` readers; the rest is their input.
inline Choice choose(std::string_view input, unsigned count) {
    if (input.empty()) return {};
    return {static_cast<unsigned char>(input.front()) % count, input.substr(1)};
}

// A provider answer as JSON, or none where the program would refuse it.
inline std::optional<Json> provider_json(std::string_view text) {
    Json value = parse_json_or_discarded(text);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// A fault the harness itself finds: say which, and abort so the fuzzer
// keeps the input.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace orvane::fuzz
