#pragma once
// The playlist commands answered by the core.
#include <any>

#include "commands/dispatcher.h"

namespace orvane {

// Readers of the record arguments `req` (AddPlaylistRequest) and `playlist` (Playlist).
std::any read_add_playlist_request_arg(const Json& value);
std::any read_playlist_arg(const Json& value);

Json cmd_list_playlists(AppState& state, const Args& args);
Json cmd_is_refreshing(AppState& state, const Args& args);
Json cmd_add_playlist(AppState& state, const Args& args);
Json cmd_update_playlist(AppState& state, const Args& args);
Json cmd_delete_playlist(AppState& state, const Args& args);
Json cmd_test_playlist_connection(AppState& state, const Args& args);
Json cmd_refresh_playlist(AppState& state, const Args& args);
Json cmd_startup_refresh(AppState& state, const Args& args);

}  // namespace orvane
