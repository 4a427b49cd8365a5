/*
 * Guards the channel between the page and the shell without touching any window. make_invoke_key
 * turns 16 random bytes into a 20-character Z85 key. read_bridge_message_text parses a message and
 * read_bridge_message checks its key, command name and arguments before handing a BridgeCall on.
 * Commands containing '|' are shell operations, checked against the fixed allow-list.
 * navigation_verdict keeps the app origin and about: frames in the view, sends followed links that
 * opener_allows accepts to the system opener, and blocks the rest.
 */
#include "shell/desktop_bridge.h"

#include <glib.h>
#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "core/text.h"
#include "shell/desktop_context.h"

namespace orvane::desktop {

namespace {

// Z85 alphabet: the character at index d stands for the base-85 digit d, so the table must hold
// exactly 85 characters.
constexpr char kZ85[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// g_uri_peek_scheme answers null for text without a valid scheme, which becomes an empty string
// here so callers can compare it freely.
std::string lower_scheme(std::string_view uri) {
    const char* scheme = g_uri_peek_scheme(std::string(uri).c_str());
    return scheme ? scheme : "";  // g_uri_peek_scheme answers an interned lower-case text
}

// The operations the page may call on the shell, and no other.
const std::set<std::string, std::less<>>& allowed_operations() {
    // Built once on first use; std::less<> lets count() take a string_view without building a
    // std::string.
    static const std::set<std::string, std::less<>> ops = {
        // application information
        "plugin:app|name", "plugin:app|version", "plugin:app|identifier",
        // events
        "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
        // window queries
        "plugin:window|is_fullscreen", "plugin:window|is_maximized", "plugin:window|is_minimized",
        "plugin:window|is_focused", "plugin:window|is_visible", "plugin:window|outer_position",
        "plugin:window|inner_position", "plugin:window|outer_size", "plugin:window|inner_size",
        "plugin:window|scale_factor", "plugin:window|title", "plugin:window|theme",
        "plugin:window|available_monitors", "plugin:window|current_monitor", "plugin:window|primary_monitor",
        // window changes
        "plugin:window|center", "plugin:window|close", "plugin:window|maximize", "plugin:window|minimize",
        "plugin:window|set_always_on_top", "plugin:window|set_decorations", "plugin:window|set_fullscreen",
        "plugin:window|set_position", "plugin:window|set_size", "plugin:window|set_title",
        "plugin:window|start_dragging", "plugin:window|unmaximize",
        // dialogs
        "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
        // notifications
        "plugin:notification|notify", "plugin:notification|is_permission_granted",
        "plugin:notification|request_permission",
        // opener (not open_path: the page opens files through the program's own command)
        "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
        // process
        "plugin:process|exit", "plugin:process|restart",
        // updater
        "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
        "plugin:updater|install",
    };
    return ops;
}

}  // namespace

// Each 4 bytes become one big-endian 32-bit value written as 5 base-85 digits, most significant
// first, so 16 bytes give 20 characters. For bytes 0,0,0,1 the value is 1: chunk[4] is kZ85[1] and
// chunk[0..3] are kZ85[0].
std::string z85_encode(const unsigned char* bytes, std::size_t size) {
    if (size % 4 != 0) throw std::invalid_argument("z85: size must be a multiple of 4");
    std::string out;
    out.reserve(size / 4 * 5);
    for (std::size_t i = 0; i < size; i += 4) {
        std::uint32_t v = (std::uint32_t(bytes[i]) << 24) | (std::uint32_t(bytes[i + 1]) << 16) |
                          (std::uint32_t(bytes[i + 2]) << 8) | std::uint32_t(bytes[i + 3]);
        char chunk[5];
        for (int k = 4; k >= 0; --k) {
            chunk[k] = kZ85[v % 85];
            v /= 85;
        }
        out.append(chunk, 5);
    }
    return out;
}

std::string make_invoke_key() {
    std::array<unsigned char, 16> raw{};
    std::size_t got = 0;
    while (got < raw.size()) {
        // getrandom may return fewer bytes than asked, so the loop keeps filling from where the
        // last call stopped; a failure ends key creation with an exception instead of using
        // partial bytes.
        const ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
        if (n < 0) throw std::runtime_error("no random bytes for the invoke key");
        got += static_cast<std::size_t>(n);
    }
    return z85_encode(raw.data(), raw.size());
}

std::optional<BridgeCall> read_bridge_message(Json message, std::string_view key, std::string* refusal) {
    auto refuse = [&](const char* why) -> std::optional<BridgeCall> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    if (!message.is_object()) return refuse("invalid message");
    const auto k = message.find("key");
    if (k == message.end() || !k->is_string()) return refuse("invalid invoke key");
    const auto& given = k->get_ref<const std::string&>();
    // The length is checked first because CRYPTO_memcmp compares a fixed count, and its time does
    // not depend on where the texts differ. A missing key and a wrong key get the same refusal.
    if (given.size() != key.size() || CRYPTO_memcmp(given.data(), key.data(), key.size()) != 0) {
        return refuse("invalid invoke key");
    }
    const auto c = message.find("cmd");
    if (c == message.end() || !c->is_string() || c->get_ref<const std::string&>().empty()) {
        return refuse("invalid message: no command name");
    }
    // Absent or null args become an empty object, so handlers can always look keys up in
    // call.args.
    BridgeCall call{c->get<std::string>(), Json::object(), {}};
    const auto a = message.find("args");
    if (a != message.end() && !a->is_null()) {
        if (!a->is_object()) return refuse("invalid message: args must be an object");
        call.args = std::move(*a);
    }
    return call;
}

std::optional<BridgeCall> read_bridge_message_text(std::string_view text, std::string_view key, std::string* refusal) {
    JsonNotingRepeats message;
    try {
        message = parse_json_noting_repeats(text);
    } catch (const JsonSyntaxError& e) {
        if (refusal) *refusal = std::string("invalid message: ") + e.what();
        return std::nullopt;
    }
    auto call = read_bridge_message(std::move(message.value), key, refusal);
    // Repeated keys are recorded only for an accepted call, and only those inside /args.
    if (call) call->repeats = json_repeats_within(message.repeats, Json::json_pointer("/args"));
    return call;
}

Json ok_reply(Json value) {
    Json reply = Json::object();
    reply["ok"] = std::move(value);
    return reply;
}

Json error_reply(std::string_view text) {
    Json reply = Json::object();
    reply["error"] = std::string(text);
    return reply;
}

bool is_shell_operation(std::string_view cmd) { return cmd.find('|') != std::string_view::npos; }

bool shell_operation_allowed(std::string_view cmd) { return allowed_operations().count(cmd) > 0; }

std::string not_allowed_text(std::string_view cmd) { return "Command " + std::string(cmd) + " not allowed by ACL"; }

std::string not_found_text(std::string_view cmd) { return "Command " + std::string(cmd) + " not found"; }

bool is_app_address(std::string_view uri) {
    const std::string origin(kOrigin);
    if (uri.size() < origin.size() || uri.substr(0, origin.size()) != origin) return false;
    // "orvane://app" must end the authority: "orvane://app.evil/" or "orvane://app@x" are not ours.
    return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
           uri[origin.size()] == '#';
}

// The app's own addresses are allowed first, then about: frames. Only a followed link that the
// opener would accept leaves the view, so a navigation to https that no link started is blocked,
// not opened.
NavigationVerdict navigation_verdict(std::string_view uri, bool followed_link) {
    if (is_app_address(uri)) return NavigationVerdict::Allow;
    const std::string scheme = lower_scheme(uri);
    // about:blank and about:srcdoc frames carry no content of their own.
    if (scheme == "about") return NavigationVerdict::Allow;
    if (followed_link && opener_allows(uri)) return NavigationVerdict::OpenExternally;
    return NavigationVerdict::Block;
}

bool opener_allows(std::string_view url) {
    const std::string text(url);
    GError* error = nullptr;
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
    // Text that GLib cannot parse as an absolute URI is refused.
    if (!parsed) {
        g_clear_error(&error);
        return false;
    }
    const std::string scheme = ascii_lower(g_uri_get_scheme(parsed));
    const char* host = g_uri_get_host(parsed);
    const bool has_host = host && *host;
    g_uri_unref(parsed);
    // Web addresses need a non-empty host. mailto and tel links are accepted whatever follows the
    // scheme, and every other scheme, file included, is refused.
    if (scheme == "http" || scheme == "https") return has_host;
    return scheme == "mailto" || scheme == "tel";
}

}  // namespace orvane::desktop
