/*
 * Turns a parsed request head into a route or a finished answer, and builds the JSON and page
 * responses. screen_request checks Host first, then method and path, then the token or the
 * declared body size, so a refused request is answered before its body is read. An Ipc body then
 * goes through read_ipc_call, and its outcome through ipc_answer or command_not_found_answer. The
 * token for a Page route is checked later, in page_answer, which serves embedded assets and hands
 * the token to the browser as a cookie.
 */
#include "shell/headless_routes.h"

#include <openssl/crypto.h>

#include "commands/dispatcher.h"
#include "core/text.h"
#include "shell/asset_table.h"
#include "shell/host_descriptor.h"

namespace orvane {

namespace {

constexpr const char* kTokenCookie = "orvane_token";
constexpr const char* kTokenHeader = "X-Orvane-Token";

// Output is compact, and invalid UTF-8 is replaced instead of throwing, so any string a command
// returns can be written.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// An empty server token matches nothing. Sizes are compared first, then CRYPTO_memcmp compares the
// bytes in time that does not depend on where they differ.
bool same_secret(const std::string& given, const std::string& token) {
    return !token.empty() && given.size() == token.size() &&
           CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

// The lowered Host must equal one of the two names plus the port exactly, so a missing Host,
// another port or a name without a port is refused.
bool host_allowed(const ServerRequest& request, int port) {
    std::string host = ascii_lower(request.header("Host"));
    std::string suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

// The page presents the token once in its address, then by its cookie.
bool page_token_ok(const ServerRequest& request, const std::string& token) {
    // The query token is tried first, and a wrong one there still lets a valid cookie pass.
    if (auto given = request.query_param("token"); given && same_secret(*given, token)) return true;
    return same_secret(request.cookie(kTokenCookie), token);
}

ServerResponse forbidden() { return json_answer(403, Json{{"error", "forbidden"}}); }

// A person who opens the bare address in a browser gets a sentence, not JSON.
ServerResponse forbidden_page() {
    ServerResponse res;
    res.status = 403;
    res.content_type = "text/html; charset=utf-8";
    res.headers.emplace_back("Cache-Control", "no-store");
    res.body =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvane Player</title></head>"
        "<body><h1>Orvane Player</h1><p>This address needs its access key. Open the whole address that "
        "Orvane Player printed when it started (the line beginning with ORVANE_HEADLESS_URL=).</p></body></html>\n";
    return res;
}

ServerResponse not_found() {
    ServerResponse res;
    res.status = 404;
    res.content_type = "text/plain; charset=utf-8";
    res.body = "not found";
    return res;
}

Screening answered(ServerResponse answer) { return {Route::Answered, std::move(answer)}; }

}  // namespace

ServerResponse json_answer(int status, const Json& body) {
    ServerResponse res;
    res.status = status;
    res.content_type = "application/json";
    res.headers.emplace_back("Cache-Control", "no-store");
    res.body = dump(body);
    return res;
}

Screening screen_request(const ServerRequest& request, const HeadlessGate& gate) {
    if (!host_allowed(request, gate.port)) return answered(forbidden());
    bool reads = request.method == "GET" || request.method == "HEAD";
    // POST /ipc needs the token in the header, not the cookie, and the 413 relies only on the
    // declared Content-Length.
    if (request.path == "/ipc" && request.method == "POST") {
        if (!same_secret(request.header(kTokenHeader), gate.token)) return answered(forbidden());
        if (request.content_length > gate.max_body)
            return answered(json_answer(413, Json{{"error", "request body too large"}}));
        return {Route::Ipc, {}};
    }
    // Any other method, including a POST to another path, gets 404, while a GET or HEAD of /ipc
    // falls through to the page route.
    if (!reads) return answered(not_found());
    if (request.path == "/events") {
        if (!page_token_ok(request, gate.token)) return answered(forbidden());
        return {Route::Events, {}};
    }
    // The page route's token check waits for page_answer, so a bare visit gets the readable page
    // instead of JSON.
    return {Route::Page, {}};
}

std::variant<IpcCall, std::string> read_ipc_call(std::string_view body) {
    JsonNotingRepeats read;
    try {
        read = parse_json_noting_repeats(body);
    } catch (const std::exception& e) {
        // A parse failure becomes an error string rather than an exception, with the parser's
        // message appended.
        return std::string("invalid request body: ") + e.what();
    }
    Json& parsed = read.value;
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string())
        return std::string("invalid request body: expected {\"cmd\": name, \"args\": {...}}");
    IpcCall call;
    call.cmd = parsed["cmd"].get<std::string>();
    // Absent args become an empty object; present args are taken as sent, of any JSON type, with
    // the repeats noted under /args.
    if (auto it = parsed.find("args"); it != parsed.end()) {
        call.args = std::move(*it);
        call.repeats = json_repeats_within(read.repeats, Json::json_pointer("/args"));
    } else {
        call.args = Json::object();
    }
    return call;
}

ServerResponse ipc_answer(bool ok, const Json& value) {
    if (ok) return json_answer(200, Json{{"ok", value}});
    // Errors also answer 200, so the caller tells them apart by the ok or error key; a non-string
    // error value is sent as its JSON text.
    return json_answer(200, Json{{"error", value.is_string() ? value : Json(dump(value))}});
}

ServerResponse command_not_found_answer(const std::string& name) {
    return json_answer(200, Json{{"error", command_not_found_text(name)}});
}

ServerResponse page_answer(const ServerRequest& request, const std::string& token) {
    if (!page_token_ok(request, token)) return forbidden_page();
    std::string path = request.path == "/" ? "/index.html" : request.path;
    const Asset* asset = find_asset(path);
    if (asset == nullptr) return not_found();
    ServerResponse res;
    res.content_type = std::string(asset->content_type);
    // The cookie is set whenever a token parameter is present; it carries the server's token
    // rather than the value given, since reaching here means some token passed.
    if (request.query_param("token"))
        res.headers.emplace_back("Set-Cookie",
                                 std::string(kTokenCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    // The address may hold the token: never pass it on to other sites.
    res.headers.emplace_back("Referrer-Policy", "no-referrer");
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    std::string_view bytes(reinterpret_cast<const char*>(asset->data), asset->size);
    // Only the index page is kept out of caches and gets the host descriptor spliced in; other
    // assets are served byte for byte.
    if (path == "/index.html") {
        res.headers.emplace_back("Cache-Control", "no-store");
        res.body = inject_host_descriptor(bytes, HostDescriptor{"http", token, "linux", true});
    } else {
        res.body = std::string(bytes);
    }
    return res;
}

}  // namespace orvane
