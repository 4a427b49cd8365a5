/*
 * Declares the mpv command handlers and the three argument readers used for their record
 * arguments. Each reader throws ArgReadError on a malformed value and otherwise returns the
 * checked value inside a std::any, which the handlers later take out through Args::record.
 */
#pragma once
// The page's commands for external mpv instances.
#include <any>

#include "commands/dispatcher.h"

namespace orvane {

std::any read_launch_request_arg(const Json& value);
std::any read_command_list_arg(const Json& value);
std::any read_bounds_arg(const Json& value);

Json cmd_player_launch(AppState& state, const Args& args);
Json cmd_player_stop(AppState& state, const Args& args);
Json cmd_player_state(AppState& state, const Args& args);
Json cmd_player_is_running(AppState& state, const Args& args);
Json cmd_player_get(AppState& state, const Args& args);
Json cmd_player_set(AppState& state, const Args& args);
Json cmd_player_command(AppState& state, const Args& args);
Json cmd_player_load(AppState& state, const Args& args);
Json cmd_player_audio_devices(AppState& state, const Args& args);
Json cmd_player_add_subtitle(AppState& state, const Args& args);
Json cmd_player_screenshot(AppState& state, const Args& args);
Json cmd_player_set_bounds(AppState& state, const Args& args);
Json cmd_player_show_host(AppState& state, const Args& args);

}  // namespace orvane
