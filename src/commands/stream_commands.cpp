#include "commands/stream_commands.h"

#include "playback/playback.h"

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

}  // namespace orvane
