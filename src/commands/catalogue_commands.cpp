/*
 * Implements the catalogue command handlers. Each one reads its arguments from Args and takes the
 * profile and adult-content setting from AppState before locking the database. It then calls a
 * catalogue, favourites, history or category function while holding the lock, and returns the
 * result as JSON or null. The list reads also hold a ReadSnapshot on the locked connection until
 * they return.
 */
#include "commands/catalogue_commands.h"

#include <cmath>

#include "catalogue/categories.h"
#include "catalogue/channel_edits.h"
#include "catalogue/channel_query.h"
#include "catalogue/favorites.h"
#include "catalogue/history.h"
#include "catalogue/lookup_errors.h"
#include "catalogue/viewer.h"
#include "core/app_state.h"
#include "epg/epg.h"
#include "profiles/profiles.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

// Built anew on every call, so a change of profile or adult setting applies from the next command
// on.
Viewer viewer_of(AppState& state) { return Viewer{current_profile_id(state), hide_adult_content(state)}; }

// JSON has no NaN or infinity, so a non-finite number is sent as null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

// Rethrows an Error from parsing as an ArgReadError with the same message; other exceptions pass
// through. The std::any it returns holds the ChannelQuery that cmd_get_live_channels reads back
// with record<ChannelQuery>, so the two types must match.
std::any read_channel_query_arg(const Json& value) {
    try {
        return channel_query_from_value(value);
    } catch (const Error& e) {
        throw ArgReadError(e.what());
    }
}

Json cmd_get_live_channels(AppState& state, const Args& args) {
    const auto& q = args.record<ChannelQuery>("q");
    // Settings are copied once, so the plus-one filter and the guide offset below come from the
    // same copy.
    const Settings settings = settings_snapshot(*state.settings);
    const Viewer viewer = viewer_of(state);
    auto db = state.db->lock();
    // Held until return, covering both the page query and the now/next lookup.
    ReadSnapshot snapshot(*db);
    ChannelPage page;
    try {
        page = query_live_channels(*db, viewer, q, {.hide_plus_one_channels = settings.hide_plus_one_channels});
    } catch (const NoRowError& e) {
        throw Error(playlist_error_text(e));
    }
    // Guide data is filled in only when requested and only when the page has items.
    if (q.with_epg && !page.items.empty()) channel_now_next(*db, page.items, settings.epg_time_offset_minutes);
    return item_page_to_json(live_channels_to_json(page.items), page.total, page.offset);
}

Json cmd_get_channel(AppState& state, const Args& args) {
    const Settings settings = settings_snapshot(*state.settings);
    const Viewer viewer = viewer_of(state);
    auto db = state.db->lock();
    auto channel = find_live_channel(*db, viewer, args.text("id"));
    // A hidden adult channel is answered as if it did not exist.
    if (!channel || (viewer.hide_adult && channel->is_adult)) return nullptr;
    // Unlike the list, a single visible channel always gets its now and next programmes.
    channel_now_next(*db, *channel, settings.epg_time_offset_minutes);
    return live_channel_to_json(*channel);
}

Json cmd_get_hidden_channels(AppState& state, const Args& args) {
    const std::string profile = current_profile_id(state);
    auto db = state.db->lock();
    return live_channels_to_json(hidden_channels(*db, profile, args.text("playlistId")));
}

Json cmd_set_channel_hidden(AppState& state, const Args& args) {
    const std::string profile = current_profile_id(state);
    auto db = state.db->lock();
    write_channel_hidden(*db, profile, args.text("playlistId"), args.text("channelId"), args.boolean("hidden"));
    return nullptr;
}

Json cmd_set_channel_order(AppState& state, const Args& args) {
    const std::string profile = current_profile_id(state);
    auto db = state.db->lock();
    write_channel_order(*db, profile, args.text("playlistId"), args.opt_text("categoryId"), args.boolean("favorites"),
                        args.texts("ids"));
    return nullptr;
}

Json cmd_rename_channel(AppState& state, const Args& args) {
    auto db = state.db->lock();
    rename_channel(*db, args.text("channelId"), args.text("name"));
    return nullptr;
}

Json cmd_toggle_favorite(AppState& state, const Args& args) {
    const Viewer viewer = viewer_of(state);
    auto db = state.db->lock();
    // Returns whatever toggle_favorite answers, unlike the setters here, which all return null.
    return toggle_favorite(*db, viewer, args.text("kind"), args.text("itemId"));
}

Json cmd_set_favorite_order(AppState& state, const Args& args) {
    const std::string profile = current_profile_id(state);
    auto db = state.db->lock();
    set_favorite_order(*db, profile, args.text("kind"), args.texts("ids"));
    return nullptr;
}

Json cmd_set_progress(AppState& state, const Args& args) {
    const std::string profile = current_profile_id(state);
    auto db = state.db->lock();
    history_set_progress(*db, profile, args.text("kind"), args.text("itemId"), args.number("position"),
                         args.number("duration"));
    return nullptr;
}

Json cmd_set_watched(AppState& state, const Args& args) {
    const std::string profile = current_profile_id(state);
    auto db = state.db->lock();
    history_set_watched(*db, profile, args.text("kind"), args.text("itemId"), args.boolean("watched"));
    return nullptr;
}

Json cmd_get_progress(AppState& state, const Args& args) {
    const std::string profile = current_profile_id(state);
    auto db = state.db->lock();
    auto progress = history_progress(*db, profile, args.text("kind"), args.text("itemId"));
    if (!progress) return nullptr;
    // Answers [position, duration], each null when not finite, or null when no progress is stored.
    return Json::array({number(progress->first), number(progress->second)});
}

Json cmd_continue_watching(AppState& state, const Args& args) {
    const Viewer viewer = viewer_of(state);
    auto db = state.db->lock();
    ReadSnapshot snapshot(*db);
    Json out = Json::array();
    // A missing limit becomes 50; playlistId is passed on still optional.
    for (const auto& item : continue_watching(*db, viewer, args.opt_text("playlistId"), args.opt_int("limit").value_or(50)))
        out.push_back(continue_watching_item_to_json(item));
    return out;
}

Json cmd_clear_history(AppState& state, const Args& args) {
    const std::string profile = current_profile_id(state);
    auto db = state.db->lock();
    clear_history(*db, profile, args.opt_text("kind"));
    return nullptr;
}

Json cmd_get_live_categories(AppState& state, const Args& args) {
    const bool hide = hide_adult_content(state);
    auto db = state.db->lock();
    ReadSnapshot snapshot(*db);
    return category_items_to_json(
        live_categories(*db, args.text("playlistId"), hide, args.opt_bool("archiveOnly").value_or(false)));
}

Json cmd_get_vod_categories(AppState& state, const Args& args) {
    const bool hide = hide_adult_content(state);
    auto db = state.db->lock();
    ReadSnapshot snapshot(*db);
    // kind is passed on as text, unchecked here.
    return category_items_to_json(vod_categories(*db, args.text("playlistId"), args.text("kind"), hide));
}

}  // namespace orvane
