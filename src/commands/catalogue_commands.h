#pragma once
// The catalogue commands: live channels and their edits, favourites,
// history, categories, film and series lists and details, global search.
#include <any>

#include "commands/dispatcher.h"

namespace orvane {

// Readers of the record arguments `q` of the channel and the film and series lists.
std::any read_channel_query_arg(const Json& value);

Json cmd_get_live_channels(AppState& state, const Args& args);
Json cmd_get_channel(AppState& state, const Args& args);
Json cmd_get_hidden_channels(AppState& state, const Args& args);
Json cmd_set_channel_hidden(AppState& state, const Args& args);
Json cmd_set_channel_order(AppState& state, const Args& args);
Json cmd_rename_channel(AppState& state, const Args& args);
Json cmd_toggle_favorite(AppState& state, const Args& args);
Json cmd_set_favorite_order(AppState& state, const Args& args);
Json cmd_set_progress(AppState& state, const Args& args);
Json cmd_set_watched(AppState& state, const Args& args);
Json cmd_get_progress(AppState& state, const Args& args);
Json cmd_continue_watching(AppState& state, const Args& args);
Json cmd_clear_history(AppState& state, const Args& args);
Json cmd_get_live_categories(AppState& state, const Args& args);
Json cmd_get_vod_categories(AppState& state, const Args& args);

}  // namespace orvane
