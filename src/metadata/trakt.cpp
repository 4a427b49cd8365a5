// Trakt: the device-code login, one generic authenticated call and the
// scrobble. The tokens live in the settings (their secrets in the
// credential store); nothing of Trakt is built in but its address.
#include "core/app_state.h"
#include "core/error.h"
#include "metadata/metadata.h"
#include "metadata/metadata_internal.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

// Sent as the trakt-api-version header on every authenticated call.
constexpr const char* kApiVersion = "2";

// client_id may be empty when none is configured; only the access token is required.
struct TraktAccount {
    std::string client_id;
    std::string access_token;
};

TraktAccount linked_account(const Settings& settings) {
    const auto& token = settings.metadata.trakt_access_token;
    if (!token) throw Error("Compte Trakt non associé");
    // Only a missing access token is refused; a missing client ID becomes an empty trakt-api-key
    // header.
    return TraktAccount{settings.metadata.trakt_client_id.value_or(""), *token};
}

// Content-Type: application/json is set on GET requests as well as on POST.
HttpRequest authenticated(const std::string& method, const std::string& url, const TraktAccount& account) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + account.access_token},
                       {"trakt-api-version", kApiVersion},
                       {"trakt-api-key", account.client_id},
                       {"Content-Type", "application/json"}};
    return request;
}

// The bearer token goes only to the Trakt host: a path from the page may
// not reach another host or leave the API's root.
std::string checked_address(const std::string& path) {
    // The path must start with '/' and contain no "//", '@', '\' or control byte. "/sync/history"
    // passes, while "//host", "/a@b" and "/a\b" are refused. The built URL must then have the same
    // scheme, host and port as the base.
    bool clean = !path.empty() && path[0] == '/' && path.find("//") == std::string::npos &&
                 path.find('@') == std::string::npos && path.find('\\') == std::string::npos;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) clean = false;
    const std::string base = metadata::trakt_base();
    const std::string url = base + path;
    if (!clean || !metadata::url_origin(url) || metadata::url_origin(url) != metadata::url_origin(base))
        throw Error("Trakt: path refused");
    return url;
}

// A POST may be answered with no body at all (204): that is null.
Json post_answer(const HttpClient& client, const HttpRequest& request) {
    // The status is not checked: invalid JSON or an empty body gives null rather than an error.
    return metadata::try_parse_answer(metadata::send_request(client, request)).value_or(Json(nullptr));
}

}  // namespace

// Needs a configured client ID. The answer's JSON is returned as is.
Json trakt_device_code(AppState& state) {
    const std::string client_id = state.settings->snapshot().metadata.trakt_client_id.value_or("");
    if (client_id.empty()) throw Error("Client ID Trakt non configuré");
    HttpRequest request;
    request.method = "POST";
    request.url = metadata::trakt_base() + "/oauth/device/code";
    metadata::set_json_body(request, Json{{"client_id", client_id}});
    return metadata::parse_answer(metadata::send_request(state.http, request), request.url);
}

bool trakt_poll_token(AppState& state, const std::string& device_code) {
    const MetadataSettings settings = state.settings->snapshot().metadata;
    HttpRequest request;
    request.method = "POST";
    request.url = metadata::trakt_base() + "/oauth/device/token";
    metadata::set_json_body(request, Json{{"code", device_code},
                                          {"client_id", settings.trakt_client_id.value_or("")},
                                          {"client_secret", settings.trakt_client_secret.value_or("")}});
    const metadata::ServiceAnswer answer = metadata::send_request(state.http, request);
    // Any status but 200 gives false without reading the body, so the caller can poll again.
    if (answer.status != 200) return false;  // pending, slowed down, expired or refused
    // A 200 whose body is not JSON throws instead of returning false.
    const Json tokens = metadata::parse_answer(answer, request.url);
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (!tokens.is_object()) return std::nullopt;
        auto it = tokens.find(key);
        return it != tokens.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>())
                                                     : std::nullopt;
    };
    const auto access = text("access_token");
    const auto refresh = text("refresh_token");
    // Both tokens are stored as found, each as an empty optional when the answer lacks it as a
    // string.
    update_settings(*state.settings, [&](Settings& s) {
        s.metadata.trakt_access_token = access;
        s.metadata.trakt_refresh_token = refresh;
    });
    return true;
}

Json trakt_call(AppState& state, const std::string& method, const std::string& path, const Json& body) {
    const TraktAccount account = linked_account(state.settings->snapshot());
    const std::string url = checked_address(path);
    // The method is compared with "post" case-insensitively: OR-ing 0x20 turns 'P' (0x50) into 'p'
    // (0x70). Any other method string is sent as GET.
    const bool post = method.size() == 4 && (method[0] | 0x20) == 'p' && (method[1] | 0x20) == 'o' &&
                      (method[2] | 0x20) == 's' && (method[3] | 0x20) == 't';
    if (post) {
        HttpRequest request = authenticated("POST", url, account);
        // A null body is sent as "{}"; any other body is serialized as given.
        request.body = (body.is_null() ? Json::object() : body).dump();
        return post_answer(state.http, request);
    }
    const HttpRequest request = authenticated("GET", url, account);
    return metadata::parse_answer(metadata::send_request(state.http, request), url);
}

Json trakt_scrobble(AppState& state, const std::string& action, const Json& body) {
    const Settings settings = state.settings->snapshot();
    // With scrobbling off, nothing is sent and null is returned, even without a linked account.
    if (!settings.metadata.trakt_scrobble) return nullptr;
    const TraktAccount account = linked_account(settings);
    // The account is checked before the action, so an unlinked account fails first; only "start",
    // "pause" and "stop" build a path.
    if (action != "start" && action != "pause" && action != "stop") throw Error("Trakt: unknown scrobble action");
    HttpRequest request = authenticated("POST", metadata::trakt_base() + "/scrobble/" + action, account);
    request.body = body.dump();
    return post_answer(state.http, request);
}

}  // namespace orvane
