#pragma once
// Favourites of each profile: one row of `favorites` per profile, item and
// kind, numbered per kind across all playlists.
#include <string>
#include <vector>

#include "catalogue/viewer.h"

namespace orvane {

class Connection;

// The text answered when a hidden adult item is toggled.
inline constexpr const char* kAdultItemRefusedText =
    "Contenu réservé aux adultes : déverrouillez le contrôle parental";

// True when the item is now a favourite. While the viewer hides adult
// content an adult channel, film or series is refused (Error). The caller
// holds the database lock.
bool toggle_favorite(Connection& conn, const Viewer& viewer, const std::string& kind, const std::string& item_id);
// Renumbers the given items 0, 1, 2, ...; stops at the first failure.
void set_favorite_order(Connection& conn, const std::string& profile_id, const std::string& kind,
                        const std::vector<std::string>& ids);

// Whether the stored item of that kind is marked adult ("live", "movie",
// "series"; any other kind or a missing item is not).
bool is_adult_item(Connection& conn, const std::string& kind, const std::string& item_id);

// The playlist part of a catalogue id: the text before the first "::".
std::string playlist_of_item(const std::string& item_id);

}  // namespace orvane
