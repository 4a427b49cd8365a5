#pragma once
// The page's play-address commands and the external player.
#include "commands/dispatcher.h"

namespace orvane {

// resolve_live_url {channelId, format}
Json cmd_resolve_live_url(AppState& state, const Args& args);
// resolve_catchup_url {channelId, start, stop}
Json cmd_resolve_catchup_url(AppState& state, const Args& args);
// resolve_vod_url {kind, id}
Json cmd_resolve_vod_url(AppState& state, const Args& args);

// launch_external_player {playerId, url}
Json cmd_launch_external_player(AppState& state, const Args& args);

}  // namespace orvane
