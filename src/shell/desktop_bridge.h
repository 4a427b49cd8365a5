#pragma once
// The parts of the page bridge that need no window: the invoke key, the
// message check, the allow-list of shell operations, and the rules for
// navigation and the link opener.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::desktop {

// Z85 text of bytes (size a multiple of 4).
std::string z85_encode(const unsigned char* bytes, std::size_t size);
// 20 characters: Z85 of 16 random bytes, new at every start.
std::string make_invoke_key();

// A message from the page: {key, cmd, args}. Answers the command and its
// arguments, or nullopt with the reason in *refusal when the message is
// malformed or its key is not ours.
struct BridgeCall {
    std::string cmd;
    Json args;
    std::vector<JsonRepeatedKey> repeats;  // keys named twice inside args, relative to it
};
std::optional<BridgeCall> read_bridge_message(Json message, std::string_view key, std::string* refusal);
// The same from the message's JSON text, refused when it is no JSON or
// nested too deeply.
std::optional<BridgeCall> read_bridge_message_text(std::string_view text, std::string_view key, std::string* refusal);

// The reply envelope the page receives.
Json ok_reply(Json value);
Json error_reply(std::string_view text);

// Shell operations are named "plugin:<area>|<op>"; the program's own
// commands never contain a '|'.
bool is_shell_operation(std::string_view cmd);
// Whether the page may call this shell operation.
bool shell_operation_allowed(std::string_view cmd);
std::string not_allowed_text(std::string_view cmd);
std::string not_found_text(std::string_view cmd);

// True for addresses of the app's own origin (orvane://app/...).
bool is_app_address(std::string_view uri);

enum class NavigationVerdict { Allow, OpenExternally, Block };
// What to do with a navigation of the web view. Only a link the user followed
// (or a page asking for a new window) goes to the system opener.
NavigationVerdict navigation_verdict(std::string_view uri, bool followed_link);

// The opener's open_url: web addresses, mail and telephone links only.
bool opener_allows(std::string_view url);

}  // namespace orvane::desktop
