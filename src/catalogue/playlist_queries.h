#pragma once
// The stored playlists: mapping rows of `playlists`, loading one, and the
// per-profile hidden-category lists.
#include <string>
#include <vector>

#include "catalogue/playlist.h"

namespace orvane {

class Connection;
class DbHandle;
class Statement;

// Maps one row of "SELECT * FROM playlists ..." (the table's column order).
Playlist playlist_from_row(const Statement& row);
// Steps through the rows; rows that do not map are skipped, a stepping error
// ends the list with what was collected.
std::vector<Playlist> collect_playlists(Statement& stmt);
// Takes the database lock. Throws Error("playlist not found") for no row.
Playlist load_playlist(DbHandle& db, const std::string& id);

// Records whether an M3U list's address answers the Xtream API (takes the
// database lock itself).
void set_xtream_api_flag(DbHandle& db, const std::string& playlist_id, bool flag);

// Replaces the hidden lists of prefs by the profile's own (caller holds the lock).
void load_hidden_categories(Connection& conn, const std::string& profile_id,
                            const std::string& playlist_id, PlaylistPrefs& prefs);

}  // namespace orvane
