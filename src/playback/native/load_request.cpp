/*
 * Turns the arguments of a load call into what the engine is given: a scheme check on the address,
 * a short form of it for the log, the ordered libVLC media options, and the names of headers that
 * are left out. The functions keep no state between calls.
 */
#include "playback/native/load_request.h"
#include "core/text.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace orvane::native_video {

bool is_valid_address(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // A scheme with nothing after it, such as "http:", is rejected.
    if (colon + 1 == text.size()) return false;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::string short_address(const std::string& address) {
    const auto colon = address.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : address.substr(0, colon);
    std::string host;
    if (colon != std::string::npos && address.compare(colon + 1, 2, "//") == 0) {
        const auto start = colon + 3;
        auto end = address.find_first_of("/?#", start);
        std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
        if (!authority.empty() && authority[0] == '[') {
            const auto close = authority.find(']');
            host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else {
            host = authority.substr(0, authority.find(':'));
        }
    }
    if (host.empty()) return scheme + "://\u2026";
    return scheme + "://" + host + "/\u2026";
}

std::vector<std::string> media_options(const LoadArgs& a) {
    std::vector<std::string> out;
    const bool has_agent = a.user_agent && !a.user_agent->empty();
    out.push_back(":http-user-agent=" + (has_agent ? *a.user_agent : std::string(kDefaultUserAgent)));
    if (a.referer && !a.referer->empty()) out.push_back(":http-referrer=" + *a.referer);
    out.push_back(":network-caching=1500");
    // Live items never get a start time; fractional seconds are cut, so 12.9 becomes 12.
    if (a.start_secs && *a.start_secs > 0 && !a.live) {
        const double whole = std::trunc(*a.start_secs);
        const double limit = static_cast<double>(std::numeric_limits<long long>::max());
        // A value at or beyond the range of long long is set to its maximum instead of being
        // converted.
        const long long secs = whole >= limit ? std::numeric_limits<long long>::max() : static_cast<long long>(whole);
        out.push_back(":start-time=" + std::to_string(secs));
    }
    return out;
}

namespace {
}  // namespace

std::vector<std::string> unsent_header_names(const Json& headers) {
    std::vector<std::string> names;
    if (!headers.is_array()) return names;
    for (const auto& h : headers) {
        // A single non-text entry makes the whole value count as invalid, so no names are
        // returned.
        if (!h.is_string()) return {};
    }
    for (const auto& h : headers) {
        const auto& text = h.get_ref<const std::string&>();
        const auto low = ascii_lower(text);
        // Prefix test without regard to case: "USER-AGENT: x" is skipped like "User-Agent: x".
        if (low.rfind("user-agent:", 0) == 0 || low.rfind("referer:", 0) == 0) continue;
        // The name is the text up to the first colon; a header without a colon is returned whole.
        names.push_back(text.substr(0, text.find(':')));
    }
    return names;
}

}  // namespace orvane::native_video
