/*
 * Picks the answer for a failed lookup: a NoRowError, found by dynamic_cast, gets its fixed text;
 * any other exception gets its own message.
 */
#include "catalogue/lookup_errors.h"

namespace orvane {

std::string channel_error_text(const std::exception& error) {
    if (dynamic_cast<const NoRowError*>(&error)) return kChannelNotFoundText;
    return error.what();
}

std::string playlist_error_text(const std::exception& error) {
    if (dynamic_cast<const NoRowError*>(&error)) return kPlaylistNotFoundText;
    return error.what();
}

}  // namespace orvane
