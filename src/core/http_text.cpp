// Pure text helpers of the HTTP layer: percent-encoding, the redacted form of
// an address, header value checks.
#include <string>
#include <string_view>

#include "core/http.h"
#include "core/text.h"

namespace orvane {

std::string url_encode(std::string_view text) { return percent_encode(text, kUrlUnreservedMarks); }

std::string redact_url(std::string_view url) {
    const auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return "…";
    std::string out;
    for (char c : url.substr(0, sep)) out.push_back(ascii_lower(c));
    out += "://";
    std::string_view rest = url.substr(sep + 3);
    const auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // Credentials sit before the last '@' of the authority.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    if (authority.empty()) return out + "…";
    for (unsigned char c : authority) {
        if (c <= 0x20 || c == 0x7F) return out + "…";
    }
    out += authority;
    return out;
}

bool is_valid_header_value(std::string_view text) {
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

}  // namespace orvane
