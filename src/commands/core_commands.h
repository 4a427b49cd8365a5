#pragma once
// The core's own commands: playback beat, opening and revealing files, and
// events re-emitted on behalf of the page.
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.h"

namespace orvane {

Json cmd_playback_beat(AppState& state, const Args& args);
Json cmd_open_path(AppState& state, const Args& args);
Json cmd_reveal_in_explorer(AppState& state, const Args& args);
Json cmd_emit_to_all(AppState& state, const Args& args);

// Event names the transports accept: ASCII letters, digits, '-', '/', ':', '_'.
bool valid_event_name(std::string_view name);

}  // namespace orvane
