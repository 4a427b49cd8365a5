#pragma once
// The page's calls to the native video module.
#include <string>
#include <string_view>

#include "commands/dispatcher.h"

namespace orvane {

// mac_player_call {cmd, args}: one method of the module; answers its value
// or fails with its error text.
Json cmd_mac_player_call(AppState& state, const Args& args);

// The same over the bridge's C functions, for callers without a command.
Json native_player_call(const std::string& cmd, const Json& args);

// The value of a bridge reply text: "ok", or null when missing; an "error"
// holding a text fails with that text (any other "error" value counts as
// success); text that is not JSON fails with the reader's message.
Json read_bridge_reply(std::string_view reply);

}  // namespace orvane
