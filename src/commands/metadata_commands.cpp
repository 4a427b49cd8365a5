/*
 * Thin adapters from the page's named arguments to the metadata services. Each handler reads
 * required fields through text or integer and optional ones through the opt_ accessors. It passes
 * them with the AppState to one metadata call and answers that call's Json unchanged; cast search
 * is the exception, as its hits are converted to JSON first.
 */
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

Json cmd_tvmaze_search(AppState& state, const Args& args) { return tvmaze_search(state, args.text("query")); }

Json cmd_search_by_cast(AppState& state, const Args& args) {
    // The four fields fill CastSearch by position, so their order must follow the struct's member
    // order.
    return search_hits_to_json(search_by_cast(
        state, CastSearch{args.text("actor"), args.opt_int("personId"), args.opt_text("playlistId"), args.opt_int("limit")}));
}

Json cmd_opensubtitles_search(AppState& state, const Args& args) {
    return opensubtitles_search(state, SubtitleQuery{args.text("query"), args.text("lang"), args.opt_text("tmdbId"),
                                                     args.opt_int("season"), args.opt_int("episode")});
}

Json cmd_opensubtitles_download(AppState& state, const Args& args) {
    return opensubtitles_download(state, args.integer("fileId"));
}

Json cmd_trakt_device_code(AppState& state, const Args&) { return trakt_device_code(state); }

Json cmd_trakt_poll_token(AppState& state, const Args& args) {
    return trakt_poll_token(state, args.text("deviceCode"));
}

Json cmd_trakt_call(AppState& state, const Args& args) {
    // A missing body becomes JSON null, so trakt_call always gets a value. The scrobble handler
    // below instead requires its body.
    return trakt_call(state, args.text("method"), args.text("path"), args.opt_value("body").value_or(Json(nullptr)));
}

Json cmd_trakt_scrobble(AppState& state, const Args& args) {
    return trakt_scrobble(state, args.text("action"), args.value("body"));
}

}  // namespace orvane
