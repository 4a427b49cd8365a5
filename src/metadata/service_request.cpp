// The request base of the metadata services: their addresses, query
// encoding, bounded reading of answers and their JSON decoding.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"
#include "metadata/metadata_internal.h"

namespace orvane::metadata {
namespace {

// This is ASCII-only and does not depend on the locale; other bytes, including UTF-8 ones, pass
// unchanged.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// This gives whole MiB, rounded down: 10 << 20 gives "10 MiB", and 1.5 MiB gives "1 MiB".
std::string mib_text(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Invalid UTF-8 is repaired; deep nesting is refused while parsing, before
// any of it is built.
Json parse_guarded(std::string text) {
    // text is taken by value, so the UTF-8 repair changes a copy and never the caller's body.
    make_valid_utf8(text);
    return parse_json(text);
}

}  // namespace

std::string service_base(const char* env, std::string_view fallback) {
    std::string base(fallback);
    if (const char* value = std::getenv(env); value && *value) base = value;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string tmdb_base() { return service_base("ORVANE_TMDB_BASE_URL", "https://api.themoviedb.org/3"); }
std::string tmdb_image_base() { return service_base("ORVANE_TMDB_IMAGE_BASE_URL", "https://image.tmdb.org/t/p"); }
std::string opensubtitles_base() {
    return service_base("ORVANE_OPENSUBTITLES_BASE_URL", "https://api.opensubtitles.com");
}
std::string tvmaze_base() { return service_base("ORVANE_TVMAZE_BASE_URL", "https://api.tvmaze.com"); }
std::string trakt_base() { return service_base("ORVANE_TRAKT_BASE_URL", "https://api.trakt.tv"); }

// Works byte by byte: letters, digits and * - . _ are kept, a space becomes '+', and every other
// byte becomes %XX in upper-case hex. "Le Film!" gives "Le+Film%21", and UTF-8 é (C3 A9) gives
// "%C3%A9".
std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                          c == '-' || c == '.' || c == '_';
        if (kept) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string with_query(std::string url, const QueryParams& params) {
    if (params.empty()) return url;
    // The first parameter gets '?' unless the URL already has one. For example, ".../subtitles"
    // with languages=fr and query "a b" gives ".../subtitles?languages=fr&query=a+b".
    bool first = url.find('?') == std::string::npos;
    for (const auto& [name, value] : params) {
        url += first ? '?' : '&';
        first = false;
        url += form_encode(name);
        url += '=';
        url += form_encode(value);
    }
    return url;
}

// Path pieces go through url_encode rather than form_encode, so they do not get the query's '+'
// for spaces.
std::string path_segment(std::string_view text) { return url_encode(text); }

std::optional<UrlOrigin> url_origin(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) return std::nullopt;
    const std::string copy(url);
    // curl_url_set needs a NUL-terminated string, which a string_view does not promise, hence the
    // copy.
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::string {
        char* out = nullptr;
        if (curl_url_get(handle.get(), which, &out, flags) != CURLUE_OK || !out) return {};
        std::string value(out);
        curl_free(out);
        return value;
    };
    UrlOrigin origin{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0), part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    for (char& c : origin.scheme) c = lower_ascii(c);
    for (char& c : origin.host) c = lower_ascii(c);
    if ((origin.scheme != "http" && origin.scheme != "https") || origin.host.empty()) return std::nullopt;
    return origin;
}

// After the redacted form, the raw path is added, cut at '?' or '#'. The path is left out when the
// URL has no "://", when the first of "/?#" after the authority is not '/', or when the path holds
// a control byte. The query, which can carry api_key, is never added.
std::string request_name(std::string_view url) {
    std::string name = redact_url(url);
    const auto sep = url.find("://");
    if (sep == std::string_view::npos) return name;
    std::string_view rest = url.substr(sep + 3);
    const auto path_start = rest.find_first_of("/?#");
    if (path_start == std::string_view::npos || rest[path_start] != '/') return name;
    std::string_view path = rest.substr(path_start);
    path = path.substr(0, path.find_first_of("?#"));
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return name;
    return name + std::string(path);
}

// Every head is accepted; the status and final URL are only recorded, never judged, so callers
// check the status. The size is checked before each append, so the body never holds more than
// max_bytes, and the throw from inside the body callback stops the transfer.
ServiceAnswer send_request(const HttpClient& client, const HttpRequest& request, std::size_t max_bytes) {
    ServiceAnswer answer;
    const HttpResponse head = client.stream(
        request, [](const HttpResponse&) { return true; },
        [&](std::string_view piece) {
            if (answer.body.size() + piece.size() > max_bytes)
                throw Error("answer from " + request_name(request.url) + " is larger than " + mib_text(max_bytes));
            answer.body.append(piece);
            return true;
        });
    answer.status = head.status;
    answer.final_url = head.final_url;
    return answer;
}

// Any failure, including an empty or blank body, gives nullopt instead of an error.
std::optional<Json> try_parse_answer(const ServiceAnswer& answer) {
    try {
        return parse_guarded(answer.body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json parse_answer(const ServiceAnswer& answer, std::string_view url) {
    const std::string prefix = "error decoding response body from " + request_name(url) + ": ";
    try {
        return parse_guarded(answer.body);
    } catch (const JsonTooDeepError& e) {
        throw Error(prefix + e.what());
    } catch (const JsonSyntaxError& e) {
        // The parser's own text quotes the body; name the place only.
        if (trim_unicode(answer.body).empty()) throw Error(prefix + "empty body");
        throw Error(prefix + "invalid JSON at byte " + std::to_string(e.byte));
    } catch (const std::exception& e) {
        throw Error(prefix + e.what());
    }
}

// The header is appended, so this must come after any assignment of the whole header list, as
// service_request does.
void set_json_body(HttpRequest& request, const Json& body) {
    request.body = body.dump();
    request.headers.emplace_back("Content-Type", "application/json");
}

// Only whitespace, or nothing at all, counts as not visible: "   " gives false.
bool has_visible_text(std::string_view text) { return !trim_unicode(text).empty(); }

}  // namespace orvane::metadata
