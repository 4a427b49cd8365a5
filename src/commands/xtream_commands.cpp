#include "commands/xtream_commands.h"

#include "core/app_state.h"
#include "core/db.h"
#include "core/kv.h"
#include "providers/xtream/xtream.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

Json cmd_xtream_account_info(AppState& state, const Args& args) {
    const Playlist playlist = load_playlist(*state.db, args.text("id"));
    std::optional<XtreamAccount> account;
    try {
        account = xtream_account_of_playlist(state, playlist);
    } catch (const std::exception&) {
        return nullptr;  // not an Xtream account: nothing to show
    }
    const std::string key = "xtream_account:" + playlist.id;
    if (!args.opt_bool("live").value_or(false)) {
        std::optional<XtreamAccountInfo> cached;
        try {
            auto conn = state.db->lock();
            if (auto text = kv_get(*conn, key)) cached = xtream_account_info_from_text(*text);
        } catch (const std::exception&) {
            // An unreadable cache counts as none.
        }
        if (cached) return xtream_account_info_to_json(*cached);
    }
    // The login runs without the database lock.
    const Json fresh = xtream_account_info_to_json(xtream_login(*account));
    try {
        auto conn = state.db->lock();
        kv_set(*conn, key, fresh.dump());
    } catch (const std::exception&) {
        // The answer stands even when the cache cannot be written.
    }
    return fresh;
}

}  // namespace orvane
