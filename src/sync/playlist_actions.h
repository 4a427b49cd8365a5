#pragma once
// What the page does with its sources: add, edit, delete and test them.
// Each function is the body of the command of the same name.
#include <optional>
#include <string>

#include "core/json.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

struct AppState;
class DbHandle;

// The argument `req` of `add_playlist` and `test_playlist_connection`.
// Values are kept exactly as received.
struct AddPlaylistRequest {
    std::string name;
    std::string kind;
    std::optional<std::string> server_url;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> m3u_url;
    std::optional<std::string> m3u_path;
    std::optional<std::string> epg_url;
    std::optional<std::string> mac_address;
    std::optional<std::string> user_agent;
};

// Throws Error naming the missing or mistyped field.
AddPlaylistRequest add_playlist_request_from_value(const Json& value);

// A random version-4 UUID, hyphenated, lower case.
std::string new_playlist_id();

// Stores the playlist at the end of the list; answers the stored row.
Playlist insert_playlist(DbHandle& db, const AddPlaylistRequest& req);

// Every playlist in list order with its counts and the active profile's
// hidden lists.
Json list_playlists(AppState& state);

// Saves an edited playlist and answers it as the active profile sees it.
Playlist update_playlist(AppState& state, Playlist edited);

// Removes the playlist, its index rows and the key-value entries whose key
// ends with ":" and its id.
void delete_playlist(AppState& state, const std::string& id);

// Logs in, shakes hands or counts a list's entries; stores nothing.
Json test_playlist_connection(AppState& state, const AddPlaylistRequest& req);

}  // namespace orvane
