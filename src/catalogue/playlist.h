#pragma once
// The playlist record (one row of `playlists`), its preferences and the
// hidden-category lists of viewer profiles, with their JSON forms.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane {

struct PlaylistPrefs {
    std::string xtream_live_format = "auto";
    std::vector<std::string> hidden_live_groups;
    std::vector<std::string> hidden_movie_categories;
    std::vector<std::string> hidden_series_categories;
    std::vector<std::string> live_category_order;
    std::vector<std::string> favorite_order;
    bool epg_fuzzy_matching = true;
    bool provider_epg_enabled = true;
    std::string catchup_mode = "auto";
    std::optional<std::uint32_t> max_connections;
    std::optional<std::string> http_referer;
    std::optional<std::string> http_origin;
    bool live_enabled = true;
    bool movies_enabled = true;
    bool series_enabled = true;
    std::optional<bool> xtream_api;

    // The values a stored text takes for keys it lacks (all sections off).
    static PlaylistPrefs missing_keys();
};

// Throws Error when the value is not an object, a key is given twice (text
// form only) or a value has the wrong type.
PlaylistPrefs parse_playlist_prefs(std::string_view text);
PlaylistPrefs playlist_prefs_from_value(const Json& value);
Json playlist_prefs_to_value(const PlaylistPrefs& prefs);
std::string playlist_prefs_to_json(const PlaylistPrefs& prefs);

struct HiddenCategories {
    std::vector<std::string> live;
    std::vector<std::string> movie;
    std::vector<std::string> series;
};

struct Playlist {
    std::string id;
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
    std::int64_t added_at = 0;
    std::optional<std::int64_t> updated_at;
    std::optional<std::string> last_error;
    std::int64_t sort_order = 0;
    PlaylistPrefs prefs;
    std::int64_t live_count = 0;
    std::int64_t movie_count = 0;
    std::int64_t series_count = 0;
    std::optional<std::string> remote_id;
};

Json playlist_to_value(const Playlist& playlist);
std::string playlist_to_json(const Playlist& playlist);
// The `Playlist` argument of commands and the playlists of a backup.
Playlist playlist_from_value(const Json& value);

// The kv key of a viewer profile's hidden categories for one playlist, and
// its stored text {"live":[...],"movie":[...],"series":[...]}. Throws Error.
std::string hidden_categories_key(const std::string& profile_id, const std::string& playlist_id);
HiddenCategories parse_hidden_categories(std::string_view text);

}  // namespace orvane
