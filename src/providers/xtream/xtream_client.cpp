// Talking to an Xtream Codes panel: addresses, the JSON call with its fixed
// error texts, login and categories.
#include <curl/curl.h>

#include <memory>

#include "core/app_state.h"
#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"
#include "providers/xtream/xtream.h"
#include "core/download.h"
#include "catalogue/channel_names.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {
namespace {

// Two hours in milliseconds, the limit for a whole list download. Stalls are limited separately by
// the caller's stall value.
constexpr std::chrono::milliseconds kListTimeout{7'200'000};

// Each part as libcurl reports it; any part libcurl cannot give, such as an absent port or query,
// is left empty.
struct ParsedUrl {
    std::string scheme, host, port, query;
};

// libcurl needs a NUL-terminated copy of the text. The unique_ptr frees the handle on every return
// path.
std::optional<ParsedUrl> parse_url(std::string_view text) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) return std::nullopt;
    const std::string copy(text);
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which) -> std::string {
        char* out = nullptr;
        if (curl_url_get(url.get(), which, &out, 0) != CURLUE_OK || !out) return {};
        std::string value(out);
        curl_free(out);
        return value;
    };
    ParsedUrl parsed{part(CURLUPART_SCHEME), part(CURLUPART_HOST), part(CURLUPART_PORT), part(CURLUPART_QUERY)};
    for (char& c : parsed.scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return parsed;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one query component: '+' becomes a space and a valid %XX becomes its byte, so "a%2Bb+c"
// gives "a+b c". A '%' not followed by two hex digits is kept as it is.
std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Returns the Content-Type only when each byte is a tab or printable ASCII, and "" otherwise. The
// HTML check in xtream_get_json then sees no type.
std::string visible_content_type(const HttpResponse& response) {
    auto value = response.header("Content-Type");
    if (!value) return {};
    for (char c : *value)
        if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) return {};
    return *value;
}

// Only the host goes into the message, so the username and password carried in the URL do not.
[[noreturn]] void throw_status(long status, const std::string& url) {
    throw Error("Xtream API HTTP " + std::to_string(status) + " (" + host_of_url(url) + ")");
}

}  // namespace

XtreamAccount xtream_account_new(std::string_view server, std::string username, std::string password,
                                 HttpClient http) {
    std::string base(trim_unicode(server));
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) base = "http://" + base;
    for (std::string_view ending : {"/player_api.php", "/get.php", "/xmltv.php"})
        if (ends_with(base, ending)) base.resize(base.size() - ending.size());
    return XtreamAccount{std::move(base), std::move(username), std::move(password), std::move(http)};
}

// Accepts only http or https addresses with a host, and takes the username and password from the
// query. The path is ignored.
std::optional<std::tuple<std::string, std::string, std::string>> parse_xtream_list_url(std::string_view text) {
    auto url = parse_url(trim_unicode(text));
    if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) return std::nullopt;
    std::string username, password;
    std::string_view query = url->query;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const auto eq = pair.find('=');
        const std::string key = form_decode(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
        // Empty values are skipped, and a later nonempty value for the same key replaces an
        // earlier one.
        if (value.empty()) continue;
        if (key == "username") username = value;
        else if (key == "password") password = value;
    }
    if (username.empty() || password.empty()) return std::nullopt;
    const std::string default_port = url->scheme == "https" ? "443" : "80";
    std::string base = url->scheme + "://" + url->host;
    if (!url->port.empty() && url->port != default_port) base += ":" + url->port;
    return std::make_tuple(std::move(base), std::move(username), std::move(password));
}

std::optional<XtreamAccount> xtream_account_from_list_url(std::string_view url, HttpClient http) {
    auto parts = parse_xtream_list_url(url);
    if (!parts) return std::nullopt;
    auto& [base, user, pass] = *parts;
    return xtream_account_new(base, user, pass, std::move(http));
}

// An "xtream" playlist uses its stored server and credentials. An "m3u" playlist qualifies only
// when its list URL carries both credentials, and any other kind throws.
XtreamAccount xtream_account_of_playlist(const AppState& state, const Playlist& playlist) {
    if (playlist.kind == "xtream") {
        if (!playlist.server_url) throw Error("missing server url");
        return xtream_account_new(*playlist.server_url, playlist.username.value_or(""),
                                  playlist.password.value_or(""), state.http);
    }
    if (playlist.kind == "m3u") {
        if (playlist.m3u_url)
            if (auto account = xtream_account_from_list_url(*playlist.m3u_url, state.http)) return std::move(*account);
        throw Error("not an Xtream account list");
    }
    throw Error("not an Xtream list");
}

std::string effective_playlist_kind(const Playlist& p) {
    if (p.kind != "m3u") return p.kind;
    // Needs both a list URL in Xtream form and the playlist preference xtream_api set to true.
    if (p.m3u_url && parse_xtream_list_url(*p.m3u_url) && p.prefs.xtream_api == true) return "xtream";
    return "m3u";
}

std::string xtream_api_url(const XtreamAccount& account, const std::optional<std::string>& action,
                           const std::vector<std::pair<std::string, std::string>>& extra) {
    std::string url = account.base + "/player_api.php?username=" + percent_encode(account.username) +
                      "&password=" + percent_encode(account.password);
    // The action and the extra keys are appended as given; only the credentials and the extra
    // values are percent-encoded.
    if (action) url += "&action=" + *action;
    for (const auto& [key, value] : extra) url += "&" + key + "=" + percent_encode(value);
    return url;
}

// An empty extension falls back to "mp4", and the id is appended without encoding.
static std::string stream_url(const XtreamAccount& account, const char* kind, std::string_view id,
                              std::string_view ext) {
    return account.base + "/" + kind + "/" + percent_encode(account.username) + "/" +
           percent_encode(account.password) + "/" + std::string(id) + "." + (ext.empty() ? "mp4" : std::string(ext));
}

std::string xtream_movie_url(const XtreamAccount& account, std::string_view stream_id, std::string_view ext) {
    return stream_url(account, "movie", stream_id, ext);
}

std::string xtream_series_url(const XtreamAccount& account, std::string_view episode_id, std::string_view ext) {
    return stream_url(account, "series", episode_id, ext);
}

std::string xtream_xmltv_url(const XtreamAccount& account) {
    return account.base + "/xmltv.php?username=" + percent_encode(account.username) +
           "&password=" + percent_encode(account.password);
}

std::string host_of_url(std::string_view url) {
    auto parsed = parse_url(url);
    return parsed ? parsed->host : std::string();
}

// Fetches url and parses the body as JSON, turning each failure into an Error with a fixed text.
Json xtream_get_json(const XtreamAccount& account, const std::string& url) {
    HttpRequest request;
    request.url = url;
    HttpResponse response;
    try {
        response = account.http.send(request);
    } catch (const std::exception& e) {
        // The client names the step that failed: a body cut short is a read failure.
        if (std::string_view(e.what()).rfind("error reading response body", 0) == 0)
            throw Error::context("xtream read body", e);
        throw Error::context("xtream request failed", e);
    }
    // The type is read before the status check so that a failed parse below can still tell an HTML
    // page from other text.
    const std::string content_type = visible_content_type(response);
    if (response.status < 200 || response.status > 299) throw_status(response.status, url);

    // Invalid UTF-8 is replaced before parsing. Any number of leading byte order marks is then
    // skipped, and surrounding whitespace is trimmed.
    std::string text = utf8_lossy(response.body);
    std::size_t start = 0;
    while (text.compare(start, 3, "\xEF\xBB\xBF") == 0) start += 3;
    const std::string trimmed(trim_unicode(std::string_view(text).substr(start)));
    if (trimmed.empty()) throw Error("Xtream API returned an empty response");
    try {
        return parse_json(trimmed);
    } catch (const JsonSyntaxError& e) {
        // An HTML page is recognised either by "html" in the Content-Type or by a leading '<', and
        // gets its own message.
        if (content_type.find("html") != std::string::npos || trimmed[0] == '<')
            throw Error("Xtream API not found at this URL (received HTML instead of JSON)");
        throw Error(std::string("Xtream API returned invalid JSON: ") + e.what());
    }
}

// Opens the list for streaming instead of reading it whole. The status is checked on the head
// before any body is read, and the caller reads the body.
std::unique_ptr<StreamedDownload> xtream_open_list(const XtreamAccount& account, const std::string& action,
                                                   std::chrono::milliseconds stall) {
    HttpRequest request;
    request.url = xtream_api_url(account, action);
    request.timeout = kListTimeout;
    std::unique_ptr<StreamedDownload> download;
    try {
        download = StreamedDownload::open(account.http, request, stall);
    } catch (const std::exception& e) {
        throw Error::context("xtream request failed", e);
    }
    const long status = download->head().status;
    if (status < 200 || status > 299) throw_status(status, request.url);
    return download;
}

// A reply that is not an array gives no categories, and elements the reader refuses are skipped.
std::vector<XtreamCategory> xtream_categories(const XtreamAccount& account, const std::string& action) {
    const Json answer = xtream_get_json(account, xtream_api_url(account, action));
    std::vector<XtreamCategory> out;
    if (!answer.is_array()) return out;
    for (const auto& element : answer)
        if (auto category = read_xtream_category(element)) out.push_back(std::move(*category));
    return out;
}

XtreamAccountInfo xtream_login(const XtreamAccount& account) {
    const Json answer = xtream_get_json(account, xtream_api_url(account, std::nullopt));
    static const Json null_value;
    // A missing member, or any member asked of a reply that is not an object, reads as JSON null,
    // so the checks below need no separate case for it.
    auto member = [&](const char* key) -> const Json& {
        if (!answer.is_object()) return null_value;
        auto it = answer.find(key);
        return it == answer.end() ? null_value : *it;
    };
    const Json& user = member("user_info");
    const Json& server = member("server_info");
    // Only a missing or null user_info fails here. A user_info of another type passes and yields
    // mostly empty info, because the readers give none for non-objects.
    if (user.is_null()) throw Error("Xtream login failed: no user_info in response");
    // Login is refused only when auth reads as 0; a missing auth lets it through.
    if (json_i64(user, "auth") == 0) throw Error("Xtream login refused (bad username or password)");
    XtreamAccountInfo info;
    if (user.is_object()) {
        auto formats = user.find("allowed_output_formats");
        if (formats != user.end() && formats->is_array())
            for (const auto& f : *formats)
                if (f.is_string()) info.allowed_output_formats.push_back(f.get<std::string>());
    }
    info.status = json_text(user, "status");
    info.exp_date = json_i64(user, "exp_date");
    info.max_connections = json_i64(user, "max_connections");
    info.active_connections = json_i64(user, "active_cons");
    // The account counts as a trial only when is_trial reads exactly 1.
    info.is_trial = json_i64(user, "is_trial") == 1;
    info.created_at = json_i64(user, "created_at");
    info.server_timezone = json_text(server, "timezone");
    return info;
}

// Fetches one stream's day table. Entries the reader refuses are skipped, and titles and
// descriptions pass through decode_maybe_base64.
std::vector<XShortEpg> xtream_day_listings(const XtreamAccount& account, const std::string& stream_id) {
    const Json answer =
        xtream_get_json(account, xtream_api_url(account, "get_simple_data_table", {{"stream_id", stream_id}}));
    std::vector<XShortEpg> out;
    if (!answer.is_object()) return out;
    auto listings = answer.find("epg_listings");
    if (listings == answer.end() || !listings->is_array()) return out;
    for (const auto& element : *listings) {
        auto listing = read_xtream_listing(element);
        if (!listing) continue;
        listing->title = decode_maybe_base64(listing->title);
        listing->description = decode_maybe_base64(listing->description);
        out.push_back(std::move(*listing));
    }
    return out;
}

// Writes the camelCase record that xtream_account_info_from_text reads back, with absent values
// written as null.
Json xtream_account_info_to_json(const XtreamAccountInfo& info) {
    auto opt = [](const auto& v) { return v ? Json(*v) : Json(nullptr); };
    Json o = Json::object();
    o["status"] = opt(info.status);
    o["expDate"] = opt(info.exp_date);
    o["maxConnections"] = opt(info.max_connections);
    o["activeConnections"] = opt(info.active_connections);
    o["isTrial"] = info.is_trial;
    o["createdAt"] = opt(info.created_at);
    o["allowedOutputFormats"] = info.allowed_output_formats;
    o["serverTimezone"] = opt(info.server_timezone);
    return o;
}

std::optional<XtreamAccountInfo> xtream_account_info_from_text(std::string_view text) {
    // A key given twice makes the record unreadable.
    Json v;
    try {
        v = parse_json_refusing_repeats(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!v.is_object()) return std::nullopt;
    XtreamAccountInfo info;
    auto opt_text = [&](const char* key, std::optional<std::string>& out) {
        auto it = v.find(key);
        if (it == v.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    auto opt_int = [&](const char* key, std::optional<std::int64_t>& out) {
        auto it = v.find(key);
        if (it == v.end() || it->is_null()) return true;
        if (!it->is_number_integer()) return false;
        out = it->get<std::int64_t>();
        return true;
    };
    // isTrial must be a boolean and allowedOutputFormats an array of strings. The other fields may
    // be missing or null, but a wrong type refuses the whole record.
    auto trial = v.find("isTrial");
    auto formats = v.find("allowedOutputFormats");
    if (trial == v.end() || !trial->is_boolean() || formats == v.end() || !formats->is_array()) return std::nullopt;
    info.is_trial = trial->get<bool>();
    for (const auto& f : *formats) {
        if (!f.is_string()) return std::nullopt;
        info.allowed_output_formats.push_back(f.get<std::string>());
    }
    if (!opt_text("status", info.status) || !opt_int("expDate", info.exp_date) ||
        !opt_int("maxConnections", info.max_connections) || !opt_int("activeConnections", info.active_connections) ||
        !opt_int("createdAt", info.created_at) || !opt_text("serverTimezone", info.server_timezone))
        return std::nullopt;
    return info;
}

}  // namespace orvane
