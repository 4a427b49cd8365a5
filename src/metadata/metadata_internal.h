#pragma once
// The request base shared by the metadata services, and the small pattern
// matcher of the title rules. Only the area and its tests use these.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http.h"
#include "core/json.h"
#include "metadata/metadata.h"

namespace orvane::metadata {

// ---- Service addresses ------------------------------------------------------

// The value of the environment variable env when it is set and not empty,
// else fallback; without a trailing "/".
std::string service_base(const char* env, std::string_view fallback);

std::string tmdb_base();        // path "/3"
std::string tmdb_image_base();  // path "/t/p"
std::string opensubtitles_base();
std::string tvmaze_base();
std::string trakt_base();

// application/x-www-form-urlencoded: alphanumerics and "*-._" kept, space
// as "+", every other byte as %XX.
std::string form_encode(std::string_view text);
// url followed by "?" and the encoded pairs (or "&" when it has a query).
std::string with_query(std::string url, const QueryParams& params);
// One path segment made from outside text (an id): percent-encoded, so it
// can never reach another path or add a query.
std::string path_segment(std::string_view text);

// Scheme (lower case), host (lower case) and port (made explicit) of an
// absolute http or https address; none for anything else.
struct UrlOrigin {
    std::string scheme, host, port;
    bool operator==(const UrlOrigin&) const = default;
};
std::optional<UrlOrigin> url_origin(std::string_view url);

// How a request is named in error texts: scheme, host and path, never the
// query (which may hold a key) nor credentials.
std::string request_name(std::string_view url);

// ---- Sending ----------------------------------------------------------------

inline constexpr std::size_t kMaxAnswerBytes = 32u << 20;

struct ServiceAnswer {
    long status = 0;
    std::string body;
    std::string final_url;
};

// Sends the request and reads the body, refusing more than max_bytes with
// "answer from <request> is larger than N MiB". A transport failure throws
// the client's own error.
ServiceAnswer send_request(const HttpClient& client, const HttpRequest& request,
                           std::size_t max_bytes = kMaxAnswerBytes);

// The body as JSON. Invalid UTF-8 is repaired first; nesting deeper than
// 256 levels counts as invalid. Throws "error decoding response body from
// <request>: ..." (the client's decoding error).
Json parse_answer(const ServiceAnswer& answer, std::string_view url);
// The same, answering none for a body that is not JSON.
std::optional<Json> try_parse_answer(const ServiceAnswer& answer);

// A JSON body with its content type.
void set_json_body(HttpRequest& request, const Json& body);

// True when text holds at least one character that is not white space.
bool has_visible_text(std::string_view text);

// ---- Patterns ---------------------------------------------------------------

// A compiled Unicode-aware regular expression (PCRE2 with UTF and UCP, so
// \s, \d, \b and (?i) follow Unicode). Safe to share between threads.
class Pattern {
public:
    explicit Pattern(const char* pattern);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    struct Match {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::optional<std::pair<std::size_t, std::size_t>> group1;
    };
    // text must be valid UTF-8.
    std::optional<Match> find(std::string_view text, std::size_t from = 0) const;
    bool matches(std::string_view text) const { return find(text).has_value(); }
    std::string replace_first(std::string_view text, std::string_view with) const;
    std::string replace_all(std::string_view text, std::string_view with) const;

private:
    void* code_ = nullptr;
};

// The words of a title for the cast search: folded, split at every
// character that is not a letter or a number, a leading article dropped.
std::vector<std::string> title_tokens(std::string_view text);

// Whether a TMDB episode name is a descriptive name (not "Episode 4" and the
// like, not blank).
bool is_descriptive_episode_name(const Json& name);

}  // namespace orvane::metadata
