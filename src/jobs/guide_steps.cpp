/*
 * Installs three callbacks in the application state, each forwarding to the guide area, so code
 * that holds only the state can map channels or refresh a guide; the two refresh callbacks differ
 * only in who supplies the start time and the playback wait.
 */
#include "jobs/guide_steps.h"

#include "core/app_state.h"
#include "core/db.h"
#include "epg/epg.h"
#include "sync/guide_refresh.h"

namespace orvane {

void install_guide_steps(AppState& state) {
    state.auto_map_epg = [](Connection& conn, const std::string& playlist_id, bool fuzzy) {
        auto_map_epg(conn, playlist_id, fuzzy);
    };
    state.refresh_playlist_epg = [](AppState& s, const std::string& playlist_id, bool force) {
        // Stamped with the current time and never waiting for playback to end.
        refresh_playlist_epg(mono_now(), false, s, playlist_id, force);
    };
    state.refresh_playlist_epg_paced = [](AppState& s, MonoClock::time_point started, bool wait,
                                          const std::string& playlist_id, bool force) {
        refresh_playlist_epg(started, wait, s, playlist_id, force);
    };
}

}  // namespace orvane
