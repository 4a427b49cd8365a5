#pragma once
// The Xtream account command.
#include "commands/dispatcher.h"

namespace orvane {

Json cmd_xtream_account_info(AppState& state, const Args& args);

}  // namespace orvane
