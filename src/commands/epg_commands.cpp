/*
 * Handlers for the guide commands: each turns checked Args into a call of an EPG or sync function
 * and returns the resulting JSON. Most take the database connection through state.db->lock() and
 * hold it until the handler returns, since conn lives to the end of the function. cmd_refresh_epg
 * alone hands its work to a background task and answers null at once.
 */
#include "commands/epg_commands.h"

#include "core/app_state.h"
#include "core/db.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/runtime.h"
#include "epg/epg.h"
#include "settings/settings_store.h"
#include "sync/guide_refresh.h"
#include "sync/provider_guides.h"

#include <thread>

namespace orvane {

Json cmd_list_epg_sources(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    return list_epg_sources(*conn, args.text("playlistId"));
}

Json cmd_add_epg_source(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    return add_epg_source(*conn, args.text("playlistId"), args.text("name"), args.opt_text("url"),
                          args.opt_text("filePath"));
}

Json cmd_update_epg_source(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    update_epg_source(*conn, args.text("id"), args.opt_text("name"), args.opt_text("url"), args.opt_bool("enabled"));
    return nullptr;
}

Json cmd_remove_epg_source(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    remove_epg_source(*conn, args.text("id"));
    return nullptr;
}

Json cmd_refresh_epg(AppState& state, const Args& args) {
    const std::string playlist_id = args.text("playlistId");
    // Captures state by reference and the playlist id by copy, because args is gone once the
    // handler returns; the state must outlive the task.
    auto task = [&state, playlist_id] {
        try {
            // mono_now() is taken when the task runs, not when the command arrived.
            refresh_playlist_epg(mono_now(), false, state, playlist_id, true);
        } catch (const std::exception&) {
            // The page learns the outcome from the events alone.
        }
    };
    spawn_task(state, std::move(task));
    return nullptr;
}

Json cmd_get_epg_window(AppState& state, const Args& args) {
    // The offset comes from a settings snapshot taken before the connection is locked, and is
    // passed with the window to get_epg_window.
    const std::int64_t offset = settings_snapshot(*state.settings).epg_time_offset_minutes;
    auto conn = state.db->lock();
    return get_epg_window(*conn, args.texts("channelIds"), args.integer("from"), args.integer("to"), offset);
}

Json cmd_search_epg(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    // A missing or null limit falls back to 200, and the current Unix time is passed along with
    // the query.
    return search_epg(*conn, args.text("playlistId"), args.text("query"), args.opt_int("limit").value_or(200),
                      now_unix());
}

namespace {
// The JSON array keeps the programmes in their given order.
Json programmes_to_json(const std::vector<EpgProgramme>& programmes) {
    Json out = Json::array();
    for (const auto& p : programmes) out.push_back(epg_programme_to_json(p));
    return out;
}
}  // namespace

// This command and the next pass the whole state rather than a locked connection, and build their
// JSON from the returned programmes.
Json cmd_channel_day_epg(AppState& state, const Args& args) {
    return programmes_to_json(
        channel_day_epg(state, args.text("channelId"), args.text("day"), args.integer("from"), args.integer("to")));
}

Json cmd_xtream_short_epg(AppState& state, const Args& args) {
    return programmes_to_json(xtream_short_epg(state, args.text("channelId")));
}

Json cmd_list_epg_channels(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    // The limit defaults to 100 when it is absent or null.
    return list_epg_channels(*conn, args.text("playlistId"), args.opt_text("search"),
                             args.opt_int("limit").value_or(100));
}

Json cmd_get_epg_mapping(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    return get_epg_mapping(*conn, args.text("channelId"));
}

Json cmd_set_epg_mapping(AppState& state, const Args& args) {
    auto conn = state.db->lock();
    // sourceId and epgChannelId are optional; absent or null ones are passed on as nullopt.
    set_epg_mapping(*conn, args.text("channelId"), args.opt_text("sourceId"), args.opt_text("epgChannelId"));
    return nullptr;
}

}  // namespace orvane
