// Percent-encoding and the redacted form of addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/http.h"

namespace orvane {
namespace {

TEST(HttpText, UrlEncodeKeepsOnlyUnreserved) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d/e?f#g+h%", "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh%25"},
        {"00:1A:79:ab", "00%3A1A%3A79%3Aab"},
        {"é", "%C3%A9"},
        {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(url_encode(in), out) << in;
}

TEST(HttpText, RedactKeepsSchemeAndHostOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://srv:8080/live/user/pass/123.ts", "http://srv:8080"},
        {"HTTPS://user:secret@Portal.Example/c/?mac=00:1A", "https://Portal.Example"},
        {"http://a@b@host:1/x", "http://host:1"},
        {"http://host?password=x", "http://host"},
        {"http://host#frag", "http://host"},
        {"http://[::1]:8080/p", "http://[::1]:8080"},
        {"file:///etc/passwd", "file://…"},
        {"http://user:pw@/x", "http://…"},
        {"not an address", "…"},
        {"://host/x", "…"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(redact_url(in), out) << in;
}

}  // namespace
}  // namespace orvane
