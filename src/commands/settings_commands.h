#pragma once
// The settings commands and app_info.
#include <any>

#include "commands/dispatcher.h"

namespace orvane {

Json cmd_app_info(AppState& state, const Args& args);
Json cmd_get_settings(AppState& state, const Args& args);
Json cmd_set_settings(AppState& state, const Args& args);

// Reader of the `settings` argument: a Settings record, or ArgReadError
// with the reading's reason.
std::any read_settings_arg(const Json& value);

}  // namespace orvane
