/*
 * Points the program's metadata base-address environment variables at one FakeServer for as long
 * as a FakeMetadataServices exists. The constructor records each variable's previous value, or its
 * absence, before overwriting it. The destructor then sets the recorded value back or unsets the
 * variable. answer registers a fixed reply per path, and query_pairs splits a raw query for
 * assertions about what the client sent.
 */
#include "fakes/fake_metadata.h"

#include <cstdlib>

namespace orvane::fake {
namespace {

// This array is indexed in step with the values array in the constructor: the first variable gets
// "/3", the second gets "/t/p", and the remaining three get the bare server address.
const char* const kBaseVariables[] = {"ORVANE_TMDB_BASE_URL", "ORVANE_TMDB_IMAGE_BASE_URL",
                                      "ORVANE_OPENSUBTITLES_BASE_URL", "ORVANE_TVMAZE_BASE_URL",
                                      "ORVANE_TRAKT_BASE_URL"};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '+' becomes a space and "%41" becomes 'A'. A '%' not followed by two hex digits is copied
// unchanged, so "%zz" stays "%zz".
std::string form_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

FakeMetadataServices::FakeMetadataServices() {
    const std::string values[] = {server_.url("/3"), server_.url("/t/p"), server_.url(), server_.url(),
                                  server_.url()};
    for (std::size_t i = 0; i < std::size(kBaseVariables); ++i) {
        const char* old = std::getenv(kBaseVariables[i]);
        // An absent variable is recorded as nullopt, so the destructor unsets it rather than
        // giving it a value.
        saved_env_.emplace_back(kBaseVariables[i], old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(kBaseVariables[i], values[i].c_str(), 1);
    }
}

FakeMetadataServices::~FakeMetadataServices() {
    for (const auto& [name, value] : saved_env_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void FakeMetadataServices::answer(const std::string& path, const std::string& body, int status,
                                  const std::string& content_type) {
    server_.route(path, [body, status, content_type](const RecordedRequest&) {
        Reply reply;
        reply.status = status;
        reply.body = body;
        reply.content_type = content_type;
        return reply;
    });
}

// Splits on '&' and then at the first '=', keeping the order and any duplicates: "a=1&b&a=2" gives
// (a,1), (b,""), (a,2). An empty query gives no pairs, and a trailing '&' adds one last pair whose
// name and value are both empty.
std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& raw_query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= raw_query.size() && !raw_query.empty()) {
        std::size_t end = raw_query.find('&', start);
        if (end == std::string::npos) end = raw_query.size();
        const std::string piece = raw_query.substr(start, end - start);
        const std::size_t eq = piece.find('=');
        pairs.emplace_back(form_decode(piece.substr(0, eq)),
                           eq == std::string::npos ? std::string() : form_decode(piece.substr(eq + 1)));
        start = end + 1;
    }
    return pairs;
}

}  // namespace orvane::fake
