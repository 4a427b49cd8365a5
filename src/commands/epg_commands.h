/*
 * Declares the guide command handlers. Each takes the shared AppState and the page's parsed Args
 * and answers Json. They cover guide sources and their refresh, programme queries by window,
 * search or channel day, a short Xtream listing, and channel mappings.
 */
#pragma once
// The guide commands: sources, refresh and channel mappings.
#include "commands/dispatcher.h"

namespace orvane {

Json cmd_list_epg_sources(AppState& state, const Args& args);
Json cmd_add_epg_source(AppState& state, const Args& args);
Json cmd_update_epg_source(AppState& state, const Args& args);
Json cmd_remove_epg_source(AppState& state, const Args& args);
Json cmd_refresh_epg(AppState& state, const Args& args);
Json cmd_get_epg_window(AppState& state, const Args& args);
Json cmd_search_epg(AppState& state, const Args& args);
Json cmd_channel_day_epg(AppState& state, const Args& args);
Json cmd_xtream_short_epg(AppState& state, const Args& args);
Json cmd_list_epg_channels(AppState& state, const Args& args);
Json cmd_get_epg_mapping(AppState& state, const Args& args);
Json cmd_set_epg_mapping(AppState& state, const Args& args);

}  // namespace orvane
