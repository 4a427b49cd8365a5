#pragma once
// The two shared HTTP clients (libcurl). Only http and https, also on
// redirects. Error texts never carry a request address beyond its host.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace orvane {


using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;  // a "User-Agent" or "Accept" here replaces the client's
    std::string body;
    // Replaces the client's 600 s whole-exchange limit for this request.
    std::optional<std::chrono::milliseconds> timeout;
    // Fails the request (HttpError::Kind::Stalled) when nothing arrives for
    // this long. Checked about once a second, so it is a coarse limit.
    std::optional<std::chrono::milliseconds> stall_timeout;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the final answer
    std::string body;     // empty for streamed requests
    std::string final_url;
    std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// A transport failure (refused, time-out, TLS, too many redirects, refused
// scheme). Its text names the host only. A status code is never an error.
class HttpError : public Error {
public:
    enum class Kind { Connect, Timeout, Tls, TooManyRedirects, Protocol, Aborted, Other, Stalled };
    HttpError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct ProxyConfig {
    std::string url;  // "http://host:port" or "socks5h://host:port"
    std::optional<std::string> username;
    std::string password;
};

struct HttpClientConfig {
    std::string user_agent = "OrvanePlayer/0.2";
    std::optional<ProxyConfig> proxy;
    bool follow_redirects = true;  // up to 10
    std::chrono::milliseconds connect_timeout{20'000};
    std::chrono::milliseconds request_timeout{600'000};
};

inline constexpr const char* kDefaultUserAgent = "OrvanePlayer/0.2";

// A cheap, shareable handle; copies share the configuration and connection pool.
// Safe to use from many threads at once.
class HttpClient {
public:
    HttpClient();
    // Throws Error ("http client: ...") for an invalid proxy address or a user
    // agent that is not a valid header value.
    explicit HttpClient(HttpClientConfig config);

    HttpResponse send(const HttpRequest& request) const;

    // Streams the body: on_response sees the status and headers before any
    // data (answer false to stop), on_data each chunk as it arrives (answer
    // false to stop). A stop by either callback is not an error. An exception
    // thrown by a callback ends the transfer and is rethrown.
    HttpResponse stream(const HttpRequest& request,
                        const std::function<bool(const HttpResponse&)>& on_response,
                        const std::function<bool(std::string_view)>& on_data) const;

    const HttpClientConfig& config() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The form of an address that may appear in texts and logs: scheme and host
// (with its port); credentials, path, query and fragment are dropped.
std::string redact_url(std::string_view url);

// True when text may be sent as a header value (no control bytes but tab).
bool is_valid_header_value(std::string_view text);

// Percent-encoding of a query value (RFC 3986 unreserved kept).
std::string url_encode(std::string_view text);

}  // namespace orvane
