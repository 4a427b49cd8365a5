#include "commands/metadata_commands.h"

#include "metadata/metadata.h"

namespace orvane {

Json cmd_tmdb_search(AppState& state, const Args& args) {
    return tmdb_search(state, args.text("kind"), args.text("query"), args.opt_text("year"));
}

Json cmd_tmdb_details(AppState& state, const Args& args) {
    return tmdb_details(state, args.text("kind"), args.text("id"));
}

Json cmd_tmdb_season(AppState& state, const Args& args) {
    return tmdb_season(state, args.text("id"), args.integer("season"));
}

}  // namespace orvane
