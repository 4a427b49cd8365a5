// Saving an edited playlist. The hidden lists of a viewer profile other than
// the main one live in the key-value table, not in the shared preferences.
#include "core/app_state.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/kv.h"
#include "epg/epg.h"
#include "profiles/profiles.h"
#include "sync/playlist_actions.h"

namespace orvane {
namespace {

// Only these fields mark the playlist as edited. A change to m3u_path or the preferences alone
// does not update edited_at.
bool connection_data_changed(const Playlist& a, const Playlist& b) {
    return a.name != b.name || a.server_url != b.server_url || a.username != b.username ||
           a.password != b.password || a.m3u_url != b.m3u_url || a.epg_url != b.epg_url ||
           a.mac_address != b.mac_address || a.user_agent != b.user_agent || a.sort_order != b.sort_order;
}

}  // namespace

Playlist update_playlist(AppState& state, Playlist edited) {
    const std::string profile_id = current_profile_id(state);
    // The same rule that load_hidden_categories applies to decide whether a profile has its own
    // lists.
    const bool per_profile = profile_id != "main" && is_valid_profile_id(profile_id);

    std::optional<Playlist> stored;
    {
        auto conn = state.db->lock();
        auto st = conn->cached("SELECT * FROM playlists WHERE id=?1");
        st.bind(1, edited.id);
        // The stored row is read before writing so that a non-main profile's edit can keep the
        // main lists. With no row, stored stays empty and those lists are cleared.
        if (st.step()) stored = playlist_from_row(st);
        // Resetting releases the cached statement for its next use.
        st.reset();
        if (per_profile) {
            Json hidden = Json::object();
            hidden["live"] = edited.prefs.hidden_live_groups;
            hidden["movie"] = edited.prefs.hidden_movie_categories;
            hidden["series"] = edited.prefs.hidden_series_categories;
            // The profile's lists are written even when no playlist row has this id.
            kv_set(*conn, hidden_categories_key(profile_id, edited.id), hidden.dump());
            // The row keeps the main profile's lists.
            edited.prefs.hidden_live_groups = stored ? stored->prefs.hidden_live_groups : std::vector<std::string>{};
            edited.prefs.hidden_movie_categories =
                stored ? stored->prefs.hidden_movie_categories : std::vector<std::string>{};
            edited.prefs.hidden_series_categories =
                stored ? stored->prefs.hidden_series_categories : std::vector<std::string>{};
        }
    }
    {
        auto conn = state.db->lock();
        auto st = conn->cached(
            "UPDATE playlists SET name=?2, server_url=?3, username=?4, password=?5, m3u_url=?6, m3u_path=?7, "
            "epg_url=?8, mac_address=?9, user_agent=?10, sort_order=?11, prefs_json=?12 WHERE id=?1");
        st.bind(1, edited.id).bind(2, edited.name).bind(3, edited.server_url).bind(4, edited.username);
        st.bind(5, edited.password).bind(6, edited.m3u_url).bind(7, edited.m3u_path).bind(8, edited.epg_url);
        st.bind(9, edited.mac_address).bind(10, edited.user_agent).bind(11, edited.sort_order);
        st.bind(12, playlist_prefs_to_json(edited.prefs));
        st.run();
        st.reset();

        // A missing stored row also stamps edited_at.
        if (!stored || connection_data_changed(edited, *stored)) {
            try {
                auto touch = conn->cached("UPDATE playlists SET edited_at=?2 WHERE id=?1");
                touch.bind(1, edited.id).bind(2, now_unix());
                touch.run();
            } catch (const std::exception&) {
                // Only a hint for device sync; the edit itself is saved.
            }
        }
        sync_manual_epg_source(*conn, edited.id, edited.epg_url);
        auto provider = conn->cached("UPDATE epg_sources SET enabled=?2 WHERE id=?1");
        // The provider guide source uses the id "<playlist id>:provider"; without such a row this
        // update changes nothing.
        provider.bind(1, edited.id + ":provider").bind(2, edited.prefs.provider_epg_enabled ? 1 : 0);
        provider.run();
    }

    // Reloaded and overlaid with the profile's hidden lists so the answer matches what
    // list_playlists shows. load_playlist takes its own lock before this one.
    Playlist saved = load_playlist(*state.db, edited.id);
    auto conn = state.db->lock();
    load_hidden_categories(*conn, profile_id, saved.id, saved.prefs);
    return saved;
}

}  // namespace orvane
