// Talking to a Stalker portal as a MAG250 set-top box: the cleaned address,
// the box's identity, the endpoint candidates with their rotation, one
// request with redirects followed by hand, one call, and the actions built
// on it.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"
#include "providers/stalker/stalker.h"
#include "catalogue/channel_names.h"

namespace orvane {
namespace {

// The loop in `stalker_request` throws once this many requests have been sent.
constexpr int kMaxRequests = 5;  // the first one and at most four redirects
constexpr const char* kStbUserAgent =
    "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 "
    "Safari/533.3";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

void strip_trailing_slashes(std::string& s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
}

// Only ASCII a–z change; any other byte, including UTF-8, is kept.
std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// A MAC is hexadecimal digits and separators, so ASCII upper-casing is all
// it needs; any other character is kept as typed.
std::string upper_mac(std::string_view mac) { return upper_ascii(std::string(mac)); }

// ---- URL handling over libcurl's parser -------------------------------------

struct CurlUrl {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle{curl_url(), &curl_url_cleanup};

    // `CURLU_NON_SUPPORT_SCHEME` accepts any scheme. Callers then test `is_web_scheme` themselves,
    // with their own error text.
    CURLUcode set_url(const std::string& text) {
        return curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    }
    // Gives nothing when the part is absent or cannot be read. libcurl's string is copied and then
    // freed.
    std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
        char* out = nullptr;
        if (curl_url_get(handle.get(), part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
        std::string value(out);
        curl_free(out);
        return value;
    }
    // Setting a part to null removes it. The result codes of `clear` and `set` are ignored.
    void clear(CURLUPart part) { curl_url_set(handle.get(), part, nullptr, 0); }
    void set(CURLUPart part, const std::string& value) { curl_url_set(handle.get(), part, value.c_str(), 0); }
};

std::string url_error_text(CURLUcode code) {
    const char* text = curl_url_strerror(code);
    return text ? text : "invalid address";
}


// Scheme, host and port of a parsed address (port made explicit).
struct Origin {
    std::string scheme, host, port;
};

Origin origin_of(const CurlUrl& url) {
    Origin o;
    o.scheme = ascii_lower(url.get(CURLUPART_SCHEME).value_or(""));
    o.host = ascii_lower(url.get(CURLUPART_HOST).value_or(""));
    o.port = url.get(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    return o;
}

bool is_web_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The box's credentials (bearer token, MAC cookie) go only to the portal's
// own host and port, and never from https down to http.
bool may_carry_credentials(const Origin& endpoint, const Origin& current) {
    if (endpoint.host != current.host || endpoint.port != current.port) return false;
    if (endpoint.scheme == "https" && current.scheme != "https") return false;
    return true;
}

std::string cookie_mac(std::string_view mac) { return percent_encode(mac); }

// Only tab and printable ASCII are allowed; any control or non-ASCII byte makes a redirect target
// unusable.
bool is_location_byte(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); }

std::string_view trim_ascii_ws(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The body as UTF-8 text: a declared Latin-1 charset is converted, a
// byte-order mark dropped, malformed sequences replaced.
std::string body_text(const HttpResponse& response) {
    // Example: `text/html; charset="ISO-8859-1"` is lower-cased, cut after "charset=" at ';' or a
    // space, and stripped of quotes, giving "iso-8859-1".
    std::string_view body = response.body;
    std::string charset;
    if (auto type = response.header("Content-Type")) {
        const std::string lower = ascii_lower(*type);
        if (auto at = lower.find("charset="); at != std::string::npos) {
            charset = lower.substr(at + 8);
            if (auto end = charset.find_first_of("; "); end != std::string::npos) charset.resize(end);
            charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
        }
    }
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" || charset == "windows-1252" ||
        charset == "us-ascii") {
        std::string out;
        // Each byte becomes the code point of the same value, encoded as UTF-8.
        for (unsigned char c : body) append_utf8(out, static_cast<char32_t>(c));
        return out;
    }
    // The byte-order mark is dropped only on the UTF-8 path; the single-byte path converts every
    // byte.
    if (starts_with(body, "\xEF\xBB\xBF")) body.remove_prefix(3);
    return utf8_lossy(body);
}

const char* kHandshakeNoToken = "Stalker handshake returned no token";

}  // namespace

// Keeps ASCII letters and digits plus `*-._`, turns a space into '+', and percent-encodes every
// other byte in upper-case hex. For example, {type=stb, action=handshake, token=""} becomes
// "type=stb&action=handshake&token=&JsHttpRequest=1-xml".
std::string portal_query(const PortalParams& params) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view text) {
        for (unsigned char c : text) {
            // The `c < 0x80` test keeps locale-dependent `isalnum` from passing non-ASCII bytes.
            if (std::isalnum(c) && c < 0x80) out.push_back(static_cast<char>(c));
            else if (c == '*' || c == '-' || c == '.' || c == '_') out.push_back(static_cast<char>(c));
            else if (c == ' ') out.push_back('+');
            else {
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0x0F]);
            }
        }
    };
    std::string out;
    auto add = [&](std::string_view name, std::string_view value) {
        if (!out.empty()) out.push_back('&');
        encode(out, name);
        out.push_back('=');
        encode(out, value);
    };
    for (const auto& [name, value] : params) add(name, value);
    add("JsHttpRequest", "1-xml");
    return out;
}

std::string portal_cookie(std::string_view mac) {
    return "mac=" + cookie_mac(mac) + "; stb_lang=en; timezone=Europe/Paris";
}

std::string portal_referer(const std::string& url) {
    CurlUrl u;
    if (u.set_url(url) != CURLUE_OK) return url;
    u.clear(CURLUPART_QUERY);
    u.clear(CURLUPART_FRAGMENT);
    u.clear(CURLUPART_USER);
    u.clear(CURLUPART_PASSWORD);
    std::string path = u.get(CURLUPART_PATH).value_or("/");
    const auto slash = path.rfind('/');
    path = (slash == std::string::npos || slash == 0) ? "/" : path.substr(0, slash);
    u.set(CURLUPART_PATH, path);
    std::string out = u.get(CURLUPART_URL).value_or(url);
    strip_trailing_slashes(out);
    return out + "/";
}

StalkerClient stalker_client_new(std::string_view portal_url, std::string_view mac, const HttpClient& http) {
    std::string text(trim_unicode(portal_url));
    strip_trailing_slashes(text);
    if (!starts_with(text, "http")) text = "http://" + text;

    std::optional<std::string> php_url;
    if (text.size() >= 4 && ends_with(text, ".php")) {
        php_url = text;
        const auto slash = text.rfind('/');
        if (slash != std::string::npos) text.resize(slash);
    }
    // The endings are stripped in this order, with "/c" tried twice, so layered suffixes such as
    // "/stalker_portal/c" or "/c/server" are all removed.
    for (std::string_view ending : {"/server", "/c", "/stalker_portal", "/c", "/portal"}) {
        while (ends_with(text, ending)) text.resize(text.size() - ending.size());
        strip_trailing_slashes(text);
    }

    StalkerClient client;
    client.base = text;
    client.load_url = text + "/stalker_portal/server/load.php";
    client.php_url = php_url;
    client.mac = upper_mac(trim_unicode(mac));
    // The serial is the first 13 hex characters of the MAC's MD5, upper-cased. The device id is
    // the upper-cased MD5 of the MAC followed by `kDeviceIdSuffix`.
    const std::string digest = md5_hex(client.mac);
    client.sn = upper_ascii(digest.substr(0, 13));
    client.device_id = upper_ascii(md5_hex(client.mac + std::string(kDeviceIdSuffix)));
    // Redirects must reach `stalker_request` as 3xx answers, so it can decide per hop whether the
    // credentials go along.
    if (http.config().follow_redirects) {
        HttpClientConfig config = http.config();
        config.follow_redirects = false;
        client.http = HttpClient(config);
    } else {
        client.http = http;
    }
    client.endpoint_index = std::make_shared<std::atomic<std::size_t>>(0);
    return client;
}

// The order is fixed, because `endpoint_index` refers to positions in it. Duplicates are skipped,
// for example a typed `php_url` equal to the standard load.php address.
std::vector<std::string> stalker_endpoints(const StalkerClient& client) {
    std::vector<std::string> out;
    auto add = [&](std::string candidate) {
        if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(std::move(candidate));
    };
    if (client.php_url) add(*client.php_url);
    add(client.base + "/stalker_portal/server/load.php");
    add(client.base + "/portal.php");
    add(client.base + "/server/load.php");
    add(client.base + "/c/portal.php");
    return out;
}

// Starts with the last endpoint that answered. For example, with five candidates and an index of
// 2, the order is 2,3,4,0,1. The index is clamped to the last position if the list is shorter.
std::vector<std::string> rotated_endpoints(const StalkerClient& client) {
    auto list = stalker_endpoints(client);
    if (list.empty()) return list;
    const std::size_t index = client.endpoint_index ? client.endpoint_index->load() : 0;
    const std::size_t k = std::min(index, list.size() - 1);
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(k), list.end());
    return list;
}

// An endpoint that is not among the current candidates leaves the index unchanged.
void remember_endpoint(const StalkerClient& client, const std::string& endpoint) {
    if (!client.endpoint_index) return;
    const auto list = stalker_endpoints(client);
    auto it = std::find(list.begin(), list.end(), endpoint);
    if (it != list.end()) client.endpoint_index->store(static_cast<std::size_t>(it - list.begin()));
}

std::string stalker_request(const StalkerClient& client, const std::string& endpoint, const PortalParams& params) {
    CurlUrl url;
    if (auto rc = url.set_url(endpoint); rc != CURLUE_OK) throw Error("portal url: " + url_error_text(rc));
    const Origin endpoint_origin = origin_of(url);
    if (!is_web_scheme(endpoint_origin.scheme)) throw Error("portal url: only http and https addresses are allowed");
    // The fragment is removed before the action's query is appended, using '&' when the address
    // already has a query.
    url.clear(CURLUPART_FRAGMENT);
    const bool has_query = url.get(CURLUPART_QUERY).has_value();
    std::string current = url.get(CURLUPART_URL).value_or(endpoint) + (has_query ? "&" : "?") + portal_query(params);

    const std::string mac_cookie = portal_cookie(client.mac);
    for (int sent = 0;; ++sent) {
        if (sent >= kMaxRequests) throw Error("Stalker portal: too many redirects");
        // Each hop's target is re-parsed so that the credential rule applies to where the request
        // actually goes.
        CurlUrl here;
        here.set_url(current);
        const bool credentials = may_carry_credentials(endpoint_origin, origin_of(here));

        HttpRequest request;
        request.url = current;
        // Off the portal's origin, the cookie keeps only the language and time zone and leaves out
        // the MAC.
        request.headers.emplace_back("Cookie", credentials ? mac_cookie : "stb_lang=en; timezone=Europe/Paris");
        request.headers.emplace_back("X-User-Agent", "Model: MAG250; Link: WiFi");
        request.headers.emplace_back("User-Agent", kStbUserAgent);
        request.headers.emplace_back("Referer", portal_referer(current));
        if (client.token && credentials) request.headers.emplace_back("Authorization", "Bearer " + *client.token);

        // Only a failure before any answer is a transport failure; one while
        // the body is read is passed on as it is.
        HttpResponse response;
        bool answered = false;
        std::string received;
        try {
            response = client.http.stream(
                request,
                [&](const HttpResponse&) {
                    // Set when the headers arrive, which marks the point after which a failure is
                    // no longer a transport failure.
                    answered = true;
                    return true;
                },
                [&](std::string_view chunk) {
                    received.append(chunk);
                    return true;
                });
        } catch (const HttpError& e) {
            if (answered) throw Error(e.what());
            throw StalkerTransportError("stalker request failed: " + std::string(e.what()));
        }
        // The body gathered chunk by chunk replaces whatever the response object held.
        response.body = std::move(received);

        // Location is resolved against the current address, so a relative target like "/x" stays
        // on the same host. Non-web schemes and unprintable targets are refused.
        if (response.status >= 300 && response.status <= 399) {
            const auto location = response.header("Location");
            if (!location || !std::all_of(location->begin(), location->end(),
                                          [](char c) { return is_location_byte(static_cast<unsigned char>(c)); }))
                throw Error("Stalker portal HTTP " + std::to_string(response.status) + " without a target");
            CurlUrl next;
            next.set_url(current);
            if (auto rc = curl_url_set(next.handle.get(), CURLUPART_URL, location->c_str(), CURLU_NON_SUPPORT_SCHEME);
                rc != CURLUE_OK)
                throw Error("redirect target: " + url_error_text(rc));
            if (!is_web_scheme(origin_of(next).scheme))
                throw Error("redirect target: only http and https addresses are allowed");
            current = next.get(CURLUPART_URL).value_or(current);
            continue;
        }
        // The 404 is reported apart from other refusals, so `EndpointErrors` can rank it below
        // answers from endpoints that exist.
        if (response.status == 404) throw StalkerMissingEndpoint("Stalker portal HTTP 404");
        if (response.status < 200 || response.status > 299)
            throw Error("Stalker portal HTTP " + std::to_string(response.status));
        std::string body = body_text(response);
        // A body of nothing but whitespace counts as a failure.
        if (trim_ascii_ws(body).empty()) throw Error("Stalker portal returned an empty response (MAC not authorized?)");
        return body;
    }
}

namespace {

// The error reported after every endpoint failed: the first one from an
// endpoint that answered, ahead of any "not found".
struct EndpointErrors {
    // The first error is kept in each class; later ones are ignored.
    std::optional<Error> answered;
    std::optional<Error> missing;

    void note(const Error& e) {
        if (!answered) answered = e;
    }
    void note_missing(const Error& e) {
        if (!missing) missing = e;
    }
    [[noreturn]] void raise() const {
        if (answered) throw *answered;
        if (missing) throw *missing;
        throw Error("stalker call failed");
    }
};

}  // namespace

// Tries the candidates in rotated order. A transport failure stops at once, since the host itself
// is unreachable. Any other `Error`, including the invalid-JSON ones thrown below, moves on to the
// next candidate. A reply wrapped as {"js": …} is unwrapped.
Json stalker_call(const StalkerClient& client, const PortalParams& params) {
    EndpointErrors errors;
    for (const auto& endpoint : rotated_endpoints(client)) {
        try {
            const std::string body = stalker_request(client, endpoint, params);
            Json doc = parse_json_or_discarded(body);
            if (doc.is_discarded()) {
                const auto text = trim_ascii_ws(body);
                // A body starting with '<' is taken for an HTML page, which usually means the
                // wrong address.
                throw Error(!text.empty() && text.front() == '<'
                                ? "Stalker portal returned a web page instead of data (check the portal address)"
                                : "Stalker portal returned invalid JSON");
            }
            // The endpoint is remembered only after its body parsed as JSON.
            remember_endpoint(client, endpoint);
            if (doc.is_object()) {
                if (auto js = doc.find("js"); js != doc.end()) return std::move(*js);
            }
            return doc;
        } catch (const StalkerTransportError&) {
            throw;
        } catch (const StalkerMissingEndpoint& e) {
            errors.note_missing(e);
        } catch (const Error& e) {
            errors.note(e);
        }
    }
    errors.raise();
}

void stalker_authenticate(StalkerClient& client) {
    // The token is stored before the profile call, so that call already carries the Authorization
    // header.
    const Json js = stalker_call(client, {{"type", "stb"}, {"action", "handshake"}, {"token", ""}});
    auto token = portal_text(js, "token");
    if (!token) throw Error(kHandshakeNoToken);
    client.token = *token;
    // Any failure of the profile call, even a non-`Error` exception, is swallowed; only a missing
    // token is fatal.
    try {
        stalker_call(client, {{"type", "stb"},
                              {"action", "get_profile"},
                              {"hd", "1"},
                              {"ver", std::string(kStalkerFirmware)},
                              {"num_banks", "2"},
                              {"sn", client.sn},
                              {"stb_type", "MAG250"},
                              {"client_type", "STB"},
                              {"image_version", "218"},
                              {"video_out", "hdmi"},
                              {"device_id", client.device_id},
                              {"device_id2", client.device_id},
                              {"hw_version", "1.7-BD-00"},
                              {"auth_second_step", "1"},
                              {"metrics", "{}"}});
    } catch (const std::exception&) {
        // Portals that refuse the profile still serve the box.
    }
}

std::string stalker_create_link(const StalkerClient& client, const std::string& cmd, const std::string& type,
                                const std::string& series) {
    const Json js = stalker_call(client, {{"type", type},
                                          {"action", "create_link"},
                                          {"cmd", cmd},
                                          {"series", series},
                                          {"forced_storage", ""},
                                          {"disable_ad", "0"},
                                          {"download", "0"},
                                          {"force_ch_link_check", "0"}});
    auto c = portal_text(js, "cmd");
    if (!c) throw Error("create_link returned no cmd");
    std::string link(trim_unicode(*c));
    for (std::string_view prefix : {"ffmpeg ", "ffrt ", "ffrt2 ", "ffrt3 ", "auto ", "rtmp "}) {
        if (starts_with(link, prefix)) {
            link = std::string(trim_unicode(std::string_view(link).substr(prefix.size())));
            break;
        }
    }
    return link;
}

// Pages are taken as 14 items each. The loop stops on empty data, after page 20, when no total is
// reported, or once `p*14` reaches the total. For example, a total of 30 reads pages 1–3.
std::vector<PortalSeason> stalker_series_episodes(const StalkerClient& client, const std::string& series_id) {
    std::vector<PortalSeason> out;
    for (std::int64_t p = 1;; ++p) {
        const Json js = stalker_call(client, {{"type", "series"},
                                              {"action", "get_ordered_list"},
                                              {"movie_id", series_id},
                                              {"season_id", "0"},
                                              {"episode_id", "0"},
                                              {"p", std::to_string(p)}});
        const auto total = portal_int(js, "total_items");
        const Json* data = js.is_object() && js.contains("data") ? &js["data"] : nullptr;
        if (!data || !data->is_array() || data->empty()) break;
        // `out.size()` is the number of seasons collected so far, which numbers seasons that carry
        // no number of their own.
        for (const auto& element : *data) out.push_back(read_portal_season(element, out.size()));
        if (!(p < 20 && total && p * 14 < *total)) break;
    }
    return out;
}

// Reads at most 12 pages, and stops on empty data or once the collected count reaches the total.
std::vector<Json> stalker_day_table(const StalkerClient& client, const std::string& channel_id,
                                    const std::string& day) {
    std::vector<Json> out;
    for (int p = 1; p <= 12; ++p) {
        const Json js = stalker_call(client, {{"type", "epg"},
                                              {"action", "get_simple_data_table"},
                                              {"ch_id", channel_id},
                                              {"date", day},
                                              {"p", std::to_string(p)}});
        const Json* data = js.is_object() && js.contains("data") ? &js["data"] : nullptr;
        if (!data || !data->is_array() || data->empty()) break;
        for (const auto& item : *data) out.push_back(item);
        std::uint64_t total = 0;
        if (auto it = js.find("total_items"); it != js.end()) {
            if (it->is_number_unsigned()) {
                total = it->get<std::uint64_t>();
            } else if (it->is_string()) {
                // A string total must be all digits after an optional '+'. Nineteen digits always
                // fit in 64 bits, so `stoull` cannot overflow.
                std::string_view s = it->get_ref<const std::string&>();
                if (!s.empty() && s.front() == '+') s.remove_prefix(1);
                if (!s.empty() && s.size() <= 19 &&
                    std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    total = std::stoull(std::string(s));
            }
        }
        // An unknown, negative, fractional or zero total counts as 0, so only the first page is
        // read.
        if (total == 0 || out.size() >= total) break;
    }
    return out;
}

// This follows the same endpoint rotation as `stalker_call`, but passes the raw body to
// `read_epg_info`. The endpoint is remembered before parsing, and a parse failure propagates
// instead of trying the next candidate.
std::map<std::string, std::vector<SProgram>> stalker_epg_info(const StalkerClient& client, std::int64_t period_hours) {
    const PortalParams params{{"type", "itv"}, {"action", "get_epg_info"}, {"period", std::to_string(period_hours)}};
    EndpointErrors errors;
    for (const auto& endpoint : rotated_endpoints(client)) {
        std::string body;
        try {
            body = stalker_request(client, endpoint, params);
        } catch (const StalkerTransportError&) {
            throw;
        } catch (const StalkerMissingEndpoint& e) {
            errors.note_missing(e);
            continue;
        } catch (const Error& e) {
            errors.note(e);
            continue;
        }
        remember_endpoint(client, endpoint);
        return read_epg_info(body);
    }
    errors.raise();
}

}  // namespace orvane
