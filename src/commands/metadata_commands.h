/*
 * Declares the metadata command handlers with the dispatcher's shared signature, AppState and Args
 * in and Json out. They cover film and series lookups, cast search, subtitle search and download,
 * and Trakt device sign-in, calls and scrobbles.
 */
#pragma once
// The metadata commands: TMDB, search by cast, OpenSubtitles, TVmaze, Trakt.
#include "commands/dispatcher.h"

namespace orvane {

Json cmd_tmdb_search(AppState& state, const Args& args);
Json cmd_tmdb_details(AppState& state, const Args& args);
Json cmd_tmdb_season(AppState& state, const Args& args);
Json cmd_tvmaze_search(AppState& state, const Args& args);
Json cmd_search_by_cast(AppState& state, const Args& args);
Json cmd_opensubtitles_search(AppState& state, const Args& args);
Json cmd_opensubtitles_download(AppState& state, const Args& args);
Json cmd_trakt_device_code(AppState& state, const Args& args);
Json cmd_trakt_poll_token(AppState& state, const Args& args);
Json cmd_trakt_call(AppState& state, const Args& args);
Json cmd_trakt_scrobble(AppState& state, const Args& args);

}  // namespace orvane
