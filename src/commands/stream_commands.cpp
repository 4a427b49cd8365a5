/*
 * Thin handlers for the play-address commands: each reads its named arguments from Args, hands
 * them to the playback area and returns the resolved stream as JSON.
 */
#include "commands/stream_commands.h"

#include "core/app_state.h"
#include "playback/playback.h"
#include "settings/settings_store.h"

namespace orvane {

Json cmd_resolve_live_url(AppState& state, const Args& args) {
    return resolved_stream_to_json(resolve_live_stream(state, args.text("channelId"), args.opt_text("format")));
}

Json cmd_resolve_catchup_url(AppState& state, const Args& args) {
    return resolved_stream_to_json(
        resolve_catchup_url(state, args.text("channelId"), args.integer("start"), args.integer("stop")));
}

Json cmd_resolve_vod_url(AppState& state, const Args& args) {
    return resolved_stream_to_json(resolve_vod_stream(state, args.text("kind"), args.text("id")));
}

// The settings snapshot is taken per call, so the player choice follows the last saved settings.
// The command answers null once the launch returns.
Json cmd_launch_external_player(AppState& state, const Args& args) {
    launch_external_player(settings_snapshot(*state.settings), args.opt_text("playerId"), args.text("url"));
    return nullptr;
}

}  // namespace orvane
