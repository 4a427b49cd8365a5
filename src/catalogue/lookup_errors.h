#pragma once
// The texts a command answers when a lookup of one channel or one playlist
// fails: a lookup that finds no row (an import replaced or removed it while
// the page still showed it) tells the user what to do; any other failure
// answers its own message.
#include <exception>
#include <string>

#include "core/error.h"

namespace orvane {

// A query that expects one row found none.
class NoRowError : public Error {
public:
    using Error::Error;
};

inline constexpr const char* kChannelNotFoundText =
    "Chaîne introuvable : la liste a été mise à jour, revenez à la liste des chaînes";
inline constexpr const char* kPlaylistNotFoundText =
    "Liste introuvable : elle a été supprimée ou remplacée, revenez à l'accueil";

std::string channel_error_text(const std::exception& error);
std::string playlist_error_text(const std::exception& error);

}  // namespace orvane
