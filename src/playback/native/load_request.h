#pragma once
// What a "load" call turns into before it reaches the engine: the address
// check, the per-media options, the headers that cannot be passed, and the
// shortened address that the log may show.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::native_video {

inline constexpr const char* kDefaultUserAgent = "OrvanePlayer/Linux";

// An absolute address: a scheme, ":" and a rest without blanks or control
// characters.
bool is_valid_address(const std::string& text);

// scheme "://" host "/…"; the path and query (account names, passwords) are
// left out. Without a host: scheme "://…".
std::string short_address(const std::string& address);

struct LoadArgs {
    std::optional<std::string> user_agent;
    std::optional<std::string> referer;
    std::optional<double> start_secs;
    bool live = false;
};

// The media options in the order the engine gets them.
std::vector<std::string> media_options(const LoadArgs& args);

// Names of the extra headers the engine cannot take (everything but
// User-Agent and Referer). A value that is not a list of texts is empty.
std::vector<std::string> unsent_header_names(const Json& headers);

}  // namespace orvane::native_video
