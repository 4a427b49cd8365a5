#pragma once
// The metadata commands: TMDB, search by cast, OpenSubtitles, TVmaze, Trakt.
#include "commands/dispatcher.h"

namespace orvane {

Json cmd_tmdb_search(AppState& state, const Args& args);
Json cmd_tmdb_details(AppState& state, const Args& args);
Json cmd_tmdb_season(AppState& state, const Args& args);

}  // namespace orvane
