// The shared HTTP client on libcurl. Each client keeps a pool of easy handles;
// a handle serves one request at a time and keeps its own connection cache,
// so idle connections are reused without sharing a cache across threads.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/http.h"
#include "core/text.h"

namespace orvane {

namespace {

// Idle handles kept per client; more may exist while many requests run.
constexpr std::size_t kIdleHandleLimit = 16;
// Passed as CURLOPT_MAXREDIRS only when following is on; with following off the limit is 0.
constexpr long kMaxRedirects = 10;

// curl_global_init must not run concurrently with other libcurl calls, so call_once runs it once
// per process, from the first client constructor.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) { return equals_ascii_ignoring_case(a, b); }

// Also drops the trailing CR and LF, because curl passes each header line with its line break.
std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Accepts the characters of an HTTP token. The c != 0 test is needed because strchr finds the
// terminating zero byte when c is 0.
bool is_token(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (std::isalnum(c)) continue;
        if (std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0) continue;
        return false;
    }
    return true;
}

// Hosts that a URL parser rejects (WHATWG forbidden host code points).
bool is_valid_proxy_host(std::string_view host) {
    if (host.empty()) return false;
    // A bracketed host is only checked for hex digits, colons and dots, so "[::1]" passes and "[]"
    // fails the size test.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        return true;
    }
    // Control bytes, space, DEL and the listed delimiters are refused; any other byte, non-ASCII
    // included, passes.
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F) return false;
        if (std::strchr("#%/:<>?@[\\]^|", c) != nullptr) return false;
    }
    return true;
}

void validate_proxy_url(const std::string& url) {
    const auto sep = url.find("://");
    if (sep == std::string::npos) throw Error("http client: invalid proxy address");
    const std::string scheme = url.substr(0, sep);
    static const char* kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    if (std::none_of(std::begin(kSchemes), std::end(kSchemes), [&](const char* s) { return scheme == s; }))
        throw Error("http client: invalid proxy address");
    std::string_view authority = std::string_view(url).substr(sep + 3);
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || (authority.back() == ']'))
        throw Error("http client: invalid proxy address");
    const std::string_view host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    // The five-digit cap keeps stoul from overflowing before the range test; "65536" passes the
    // length test and fails the range test.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoul(std::string(port)) > 65535)
        throw Error("http client: invalid proxy address");
    if (!is_valid_proxy_host(host)) throw Error("http client: invalid proxy address");
}

// Addresses inside a library message are cut down like any other.
std::string redact_embedded(std::string_view text) {
    std::string out;
    while (true) {
        const auto sep = text.find("://");
        if (sep == std::string_view::npos) {
            out += text;
            return out;
        }
        auto start = sep;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '+' ||
                             text[start - 1] == '-' || text[start - 1] == '.'))
            --start;
        auto end = sep + 3;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
               std::strchr("\"')<>", text[end]) == nullptr)
            ++end;
        out += text.substr(0, start);
        out += redact_url(text.substr(start, end - start));
        // The rest of the text is scanned again, so every address in the message is shortened, not
        // just the first.
        text.remove_prefix(end);
    }
}

// Turns libcurl result codes into the coarse kinds callers branch on; any code not listed becomes
// Other.
HttpError::Kind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::Kind::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::Kind::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return HttpError::Kind::Tls;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpError::Kind::TooManyRedirects;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_PROXY:
        case CURLE_HTTP3:
            return HttpError::Kind::Protocol;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpError::Kind::Aborted;
        default:
            return HttpError::Kind::Other;
    }
}

// Frees the list on scope exit, including when add throws midway. curl_slist_append returns null
// and leaves the old list intact on failure, hence the bad_alloc.
struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) throw std::bad_alloc();
        list = next;
    }
};

// The state of one exchange, reached from curl's callbacks.
struct Exchange {
    // Points at the caller's functions, which outlive the perform call that uses them.
    const std::function<bool(const HttpResponse&)>* on_response = nullptr;
    const std::function<bool(std::string_view)>* on_data = nullptr;
    bool follow = false;
    CURL* handle = nullptr;

    HttpResponse response;           // the answer now being received
    bool response_delivered = false;  // on_response has seen the final answer
    bool stopped = false;             // a callback asked to stop
    bool stalled = false;
    std::exception_ptr failure;
    std::optional<std::chrono::milliseconds> stall_timeout;
    // Starts at creation, so the stall limit also covers connecting and waiting for the first
    // byte.
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();

    // Interim 1xx answers and redirects that the library follows are skipped, so on_response sees
    // only the answer whose body follows.
    bool is_final_answer() const {
        const long s = response.status;
        if (s >= 100 && s < 200) return false;
        // With redirects on, a 3xx with a Location is followed by the library.
        if (follow && s >= 300 && s < 400 && response.header("Location")) return false;
        return true;
    }

    // Runs at most once per exchange: the first call fills final_url from the library and asks
    // on_response, and a false answer marks the exchange stopped.
    bool deliver_response() {
        if (response_delivered) return true;
        response_delivered = true;
        char* effective = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            response.final_url = effective;
        if (on_response != nullptr && *on_response && !(*on_response)(response)) {
            stopped = true;
            return false;
        }
        return true;
    }
};

// Called once per header line, including the status line of every interim and redirected answer.
// Returning anything but total makes the library abort the transfer, which is how a stop or a
// caught exception ends it.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t total = size * count;
    ex->last_activity = std::chrono::steady_clock::now();
    try {
        std::string_view line(data, total);
        // A status line starts a new answer and clears the previous one's headers. "HTTP/1.1 404
        // Not Found" gives 404 and "HTTP/2 200" gives 200; only up to three digits after the first
        // space are read.
        if (line.substr(0, 5) == "HTTP/") {
            ex->response.headers.clear();
            ex->response.status = 0;
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                std::string_view rest = line.substr(space + 1);
                long code = 0;
                for (char c : rest.substr(0, 3)) {
                    if (c < '0' || c > '9') break;
                    code = code * 10 + (c - '0');
                }
                ex->response.status = code;
            }
            return total;
        }
        const std::string_view trimmed = trim_ows(line);
        // A blank line ends a header block, and only the final answer's block delivers the
        // response.
        if (trimmed.empty()) {
            if (ex->is_final_answer() && !ex->deliver_response()) return 0;
            return total;
        }
        // A line starting with a blank continues the previous header (obsolete line folding) and
        // is joined to it with one space.
        if ((line.front() == ' ' || line.front() == '\t') && !ex->response.headers.empty()) {
            auto& last = ex->response.headers.back().second;
            last += ' ';
            last += trimmed;
            return total;
        }
        const auto colon = line.find(':');
        // A line without a colon is skipped rather than failing the exchange.
        if (colon == std::string_view::npos) return total;
        ex->response.headers.emplace_back(std::string(trim_ows(line.substr(0, colon))),
                                          std::string(trim_ows(line.substr(colon + 1))));
        return total;
    } catch (...) {
        ex->failure = std::current_exception();
        return 0;
    }
}

// The response is also delivered here in case body data arrives before a blank header line was
// seen. With no on_data, as for send, the body collects in response.body.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t total = size * count;
    ex->last_activity = std::chrono::steady_clock::now();
    try {
        if (!ex->deliver_response()) return 0;
        if (ex->on_data != nullptr) {
            if (!(*ex->on_data)(std::string_view(data, total))) {
                ex->stopped = true;
                return 0;
            }
        } else {
            ex->response.body.append(data, total);
        }
        return total;
    } catch (...) {
        ex->failure = std::current_exception();
        return 0;
    }
}

// Installed only when the request has a stall limit. A nonzero return aborts the transfer, and the
// stalled flag lets perform report Stalled instead of a generic abort.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->stall_timeout && std::chrono::steady_clock::now() - ex->last_activity > *ex->stall_timeout) {
        ex->stalled = true;
        return 1;
    }
    return 0;
}

// Every option goes through here, so an option the library refuses fails the request instead of
// being silently ignored.
template <typename T>
void set(CURL* h, CURLoption option, T value) {
    const CURLcode rc = curl_easy_setopt(h, option, value);
    if (rc != CURLE_OK) throw HttpError(HttpError::Kind::Other, std::string("http client: ") + curl_easy_strerror(rc));
}

}  // namespace

// Returns the first match, so a header that occurs several times yields only its first value.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return std::nullopt;
}

struct HttpClient::Impl {
    HttpClientConfig config;
    std::mutex mutex;
    std::vector<CURL*> idle;

    explicit Impl(HttpClientConfig c) : config(std::move(c)) {}
    ~Impl() {
        for (CURL* h : idle) curl_easy_cleanup(h);
    }

    // Reuses the handle released last. curl_easy_reset clears its options but keeps its connection
    // cache; a new handle is created only when none is idle.
    CURL* acquire() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* h = idle.back();
                idle.pop_back();
                curl_easy_reset(h);
                return h;
            }
        }
        CURL* h = curl_easy_init();
        if (h == nullptr) throw HttpError(HttpError::Kind::Other, "http client: cannot create a transfer handle");
        return h;
    }

    // Keeps at most 16 idle handles; a handle beyond that is cleaned up, which closes its
    // connections.
    void release(CURL* h) {
        {
            std::lock_guard lock(mutex);
            if (idle.size() < kIdleHandleLimit) {
                idle.push_back(h);
                return;
            }
        }
        curl_easy_cleanup(h);
    }

    HttpResponse perform(const HttpRequest& request, const std::function<bool(const HttpResponse&)>* on_response,
                         const std::function<bool(std::string_view)>* on_data);
};

HttpResponse HttpClient::Impl::perform(const HttpRequest& request,
                                       const std::function<bool(const HttpResponse&)>* on_response,
                                       const std::function<bool(std::string_view)>* on_data) {
    // Request headers are checked before anything is sent: a line break in a
    // value would otherwise start a header of its own.
    std::string user_agent = config.user_agent;
    CurlList headers;
    for (const auto& [name, value] : request.headers) {
        if (!is_token(name) || !is_valid_header_value(value))
            throw HttpError(HttpError::Kind::Other, "invalid request header " + (is_token(name) ? name : "name"));
        if (iequals(name, "User-Agent")) {
            user_agent = value;
            continue;
        }
        // "Name;" sends an empty value; "Name:" with only blanks would drop the header.
        if (trim_ows(value).empty())
            headers.add(name + ";");
        else
            headers.add(name + ": " + value);
    }
    // An empty "Expect:" removes the header the library adds for larger POST bodies, so the body
    // is sent without waiting for a 100 Continue.
    headers.add("Expect:");

    CURL* h = acquire();
    // Returns the handle to the pool on every exit, including when setting an option or a callback
    // throws.
    struct Release {
        Impl* impl;
        CURL* h;
        ~Release() { impl->release(h); }
    } release{this, h};

    Exchange ex;
    ex.on_response = on_response;
    ex.on_data = on_data;
    ex.follow = config.follow_redirects;
    ex.handle = h;
    ex.stall_timeout = request.stall_timeout;
    char errbuf[CURL_ERROR_SIZE] = {0};

    set(h, CURLOPT_URL, request.url.c_str());
    set(h, CURLOPT_NOSIGNAL, 1L);
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_FOLLOWLOCATION, config.follow_redirects ? 1L : 0L);
    set(h, CURLOPT_MAXREDIRS, config.follow_redirects ? kMaxRedirects : 0L);
    set(h, CURLOPT_USERAGENT, user_agent.c_str());
    set(h, CURLOPT_ACCEPT_ENCODING, "");  // every decoder the library has
    set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_timeout.count()));
    set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.value_or(config.request_timeout).count()));
    set(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set(h, CURLOPT_SSL_VERIFYHOST, 2L);
    set(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // An empty proxy also keeps the library from reading proxy variables of the
    // environment; an empty no-proxy list sends every host through the proxy.
    if (config.proxy) {
        set(h, CURLOPT_PROXY, config.proxy->url.c_str());
        set(h, CURLOPT_NOPROXY, "");
        // An empty username sends no proxy credentials at all.
        if (config.proxy->username && !config.proxy->username->empty()) {
            set(h, CURLOPT_PROXYUSERNAME, config.proxy->username->c_str());
            set(h, CURLOPT_PROXYPASSWORD, config.proxy->password.c_str());
            set(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            set(h, CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    } else {
        set(h, CURLOPT_PROXY, "");
    }
    set(h, CURLOPT_HTTPHEADER, headers.list);
    set(h, CURLOPT_HEADERFUNCTION, &on_header);
    set(h, CURLOPT_HEADERDATA, &ex);
    set(h, CURLOPT_WRITEFUNCTION, &on_body);
    set(h, CURLOPT_WRITEDATA, &ex);
    set(h, CURLOPT_ERRORBUFFER, errbuf);
    // Progress callbacks stay off unless a stall limit is set.
    if (request.stall_timeout) {
        set(h, CURLOPT_NOPROGRESS, 0L);
        set(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
        set(h, CURLOPT_XFERINFODATA, &ex);
    }

    // HEAD asks for no body. A GET without a body keeps the default. Any other method, or a GET
    // with a body, posts the body, and CUSTOMREQUEST renames the method for everything but POST,
    // so a PUT with "x" posts one byte under the method PUT.
    if (request.method == "HEAD") {
        set(h, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
        set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(h, CURLOPT_POSTFIELDS, request.body.data());
        if (request.method != "POST") set(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode rc = curl_easy_perform(h);
    // The handle must not keep pointers into this frame while it sits idle.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);

    // An exception from a callback takes precedence over the library's code, so the caller sees
    // what the callback threw rather than a write error.
    if (ex.failure) std::rethrow_exception(ex.failure);
    // A stop asked for by a callback ends with a library error code but is not treated as a
    // failure.
    if (rc != CURLE_OK && !ex.stopped) {
        const std::string where = redact_url(request.url);
        if (ex.stalled) {
            throw HttpError(HttpError::Kind::Stalled, "error reading response body from " + where + ": nothing received for " +
                                                          std::to_string(request.stall_timeout->count()) + " ms");
        }
        // errbuf holds the library's specific message when it was filled; otherwise the generic
        // text for the code is used. Trailing line breaks and spaces are trimmed either way.
        std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
        // Tells whether the failure came before or after the response head was delivered.
        const char* step = ex.response_delivered ? "error reading response body from " : "error sending request for ";
        throw HttpError(kind_of(rc), step + where + ": " + redact_embedded(detail));
    }
    // Reached when the transfer ended without a blank header line or any body; the status is taken
    // from the library so on_response still runs once.
    if (!ex.stopped && !ex.response_delivered) {
        // No body and no blank line seen (e.g. a bare status line): take what the library knows.
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        // A code of 0 keeps whatever status the status-line parsing found.
        if (code != 0) ex.response.status = code;
        ex.deliver_response();
    }
    if (ex.failure) std::rethrow_exception(ex.failure);
    return std::move(ex.response);
}

HttpClient::HttpClient() : HttpClient(HttpClientConfig{}) {}

HttpClient::HttpClient(HttpClientConfig config) {
    global_init();
    // Checked once at construction, because every request of this client sends this value.
    if (!is_valid_header_value(config.user_agent))
        throw Error("http client: the user agent is not a valid header value");
    if (config.proxy) validate_proxy_url(config.proxy->url);
    impl_ = std::make_shared<Impl>(std::move(config));
}

// With no callbacks, on_body collects the whole body into the returned response.
HttpResponse HttpClient::send(const HttpRequest& request) const { return impl_->perform(request, nullptr, nullptr); }

HttpResponse HttpClient::stream(const HttpRequest& request,
                                const std::function<bool(const HttpResponse&)>& on_response,
                                const std::function<bool(std::string_view)>& on_data) const {
    // When no on_data is given, the body is still streamed but dropped rather than collected, so
    // stream never buffers a whole body.
    static const std::function<bool(std::string_view)> kDiscard = [](std::string_view) { return true; };
    return impl_->perform(request, &on_response, on_data ? &on_data : &kDiscard);
}

const HttpClientConfig& HttpClient::config() const { return impl_->config; }

}  // namespace orvane
