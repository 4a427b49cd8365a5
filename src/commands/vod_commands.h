#pragma once
// Film and series lists and details, and the global search: these wait on
// providers, so they run as tasks.
#include <any>

#include "commands/dispatcher.h"

namespace orvane {

std::any read_vod_query_arg(const Json& value);

Json cmd_get_movies(AppState& state, const Args& args);
Json cmd_get_series_list(AppState& state, const Args& args);
Json cmd_get_movie(AppState& state, const Args& args);
Json cmd_get_vod_extra(AppState& state, const Args& args);
Json cmd_get_series_detail(AppState& state, const Args& args);
Json cmd_global_search(AppState& state, const Args& args);

}  // namespace orvane
