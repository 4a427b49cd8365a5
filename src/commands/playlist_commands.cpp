/*
 * Playlist command handlers. Record arguments are parsed by the two readers, which rethrow parse
 * Errors as ArgReadError. Each handler passes them with the AppState to a catalogue, sync or job
 * function. Playlists that come back are returned through playlist_to_value.
 */
#include "commands/playlist_commands.h"

#include "core/app_state.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "sync/playlist_actions.h"
#include "jobs/add_playlist.h"
#include "jobs/refresh.h"
#include "jobs/jobs_state.h"

namespace orvane {

std::any read_add_playlist_request_arg(const Json& value) {
    try {
        return add_playlist_request_from_value(value);
    } catch (const Error& e) {
        throw ArgReadError(e.what());
    }
}

std::any read_playlist_arg(const Json& value) {
    try {
        return playlist_from_value(value);
    } catch (const Error& e) {
        throw ArgReadError(e.what());
    }
}

Json cmd_list_playlists(AppState& state, const Args&) { return list_playlists(state); }

// True only while the id is in the jobs state's refreshing set; an unknown id reads as false.
Json cmd_is_refreshing(AppState& state, const Args& args) { return jobs_state(state).refreshing.contains(args.text("id")); }

Json cmd_add_playlist(AppState& state, const Args& args) {
    // The request was already parsed when the arguments were read, so a malformed req fails before
    // add_playlist runs.
    return playlist_to_value(add_playlist(state, args.record<AddPlaylistRequest>("req")));
}

Json cmd_update_playlist(AppState& state, const Args& args) {
    return playlist_to_value(update_playlist(state, args.record<Playlist>("playlist")));
}

Json cmd_delete_playlist(AppState& state, const Args& args) {
    delete_playlist(state, args.text("id"));
    return nullptr;
}

Json cmd_test_playlist_connection(AppState& state, const Args& args) {
    return test_playlist_connection(state, args.record<AddPlaylistRequest>("req"));
}

Json cmd_refresh_playlist(AppState& state, const Args& args) {
    // The page sends withEpg true unless it asks otherwise; absent reads the same.
    start_playlist_refresh(state, args.text("id"), args.opt_bool("withEpg").value_or(true));
    return nullptr;
}

Json cmd_startup_refresh(AppState& state, const Args& args) { return startup_refresh(state, args.text("playlistId")); }

}  // namespace orvane
