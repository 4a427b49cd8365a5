// The background import of due playlists. The database lock is taken only
// for the short queries that pick the playlists.
#include "jobs/background_import.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/db.h"
#include "core/events.h"
#include "core/log.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "core/progress.h"
#include "jobs/refresh.h"
#include "recorder/recorder.h"
#include "jobs/jobs_state.h"

namespace orvane {
namespace {

// Clears the flag on every path out of the run.
struct ImportRunningReset {
    AppState& state;
    // Release order, paired with whoever reads the flag before starting another run.
    ~ImportRunningReset() { jobs_state(state).import_running.store(false, std::memory_order_release); }
};

// Due when the playlist was never imported or its last import is older than now minus the interval
// (a 6-hour interval means before now - 21600).
std::optional<Playlist> load_if_due(Connection& conn, const std::string& id, std::int64_t interval) {
    auto st = conn.cached("SELECT * FROM playlists WHERE id=?1 AND (updated_at IS NULL OR updated_at < ?2)");
    st.bind(1, id).bind(2, now_unix() - interval);
    if (!st.step()) return std::nullopt;
    return playlist_from_row(st);
}

std::vector<Playlist> due_playlists(AppState& state, std::int64_t interval) {
    std::vector<Playlist> due;
    // The lock is held through the full scan and every per-id check below, and released on return.
    auto conn = state.db->lock();
    std::vector<std::string> ids;
    try {
        auto all = conn->cached("SELECT * FROM playlists");
        for (const Playlist& p : collect_playlists(all)) ids.push_back(p.id);
    } catch (const std::exception&) {
        // A failed scan gives an empty list, so nothing is imported in this run.
        return due;
    }
    for (const std::string& id : ids) {
        try {
            if (auto p = load_if_due(*conn, id, interval)) due.push_back(std::move(*p));
        } catch (const std::exception&) {
            // Left out of this run.
        }
    }
    return due;
}

bool playback_active(AppState& state) { return state.playback && current_playback_kind(*state.playback); }

// The waiting events carry the message while waiting and an empty one with the ended flag when the
// wait is over.
void emit_waiting(AppState& state, const std::vector<Playlist>& due, bool ended) {
    for (const Playlist& p : due) {
        emit_playlist_progress(
            state.events, ImportProgress{p.id, "waiting", ended ? "" : "Mise à jour en attente : une lecture est en cours",
                                         0, 0, ended, std::nullopt, std::string("waiting")});
    }
}

void wait_for_playback(AppState& state, const std::vector<Playlist>& due, MonoClock::time_point t0,
                       const BackgroundImportOptions& options) {
    const auto wait_start = mono_now();
    bool waiting = false;
    for (;;) {
        // The limit counts from t0, the start of the whole run, not from the first wait; no
        // playback means no wait, log or event at all.
        if (!playback_active(state) || mono_now() - t0 >= options.max_wait) break;
        if (!waiting) {
            waiting = true;
            // Logged and announced once, at the first look that finds playback; 1800 s of max_wait
            // prints as 30 min.
            log::info(log::kSync, "import: " + std::to_string(due.size()) +
                                      " list(s) due, waiting for the playback to end (at most " +
                                      std::to_string(options.max_wait.count() / 60) + " min)");
            emit_waiting(state, due, false);
        }
        // The test hook replaces the real sleep when set.
        if (options.sleep)
            options.sleep(options.poll);
        else
            std::this_thread::sleep_for(options.poll);
    }
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(mono_now() - wait_start).count();
    // The closing events go out only when a wait happened and it lasted at least one second.
    if (waiting && waited >= 1) {
        log::info(log::kSync, "import: waited " + std::to_string(waited) + " s for the playback");
        emit_waiting(state, due, true);
    }
}

}  // namespace

void run_due_imports(AppState& state, const BackgroundImportOptions& options) {
    // Declared first so the flag is cleared even when a settings or database call below throws.
    ImportRunningReset reset{state};
    const auto t0 = mono_now();
    const Settings settings = settings_snapshot(*state.settings);
    // Intervals below one hour count as one: 0 hours gives 3600 s.
    const std::int64_t interval = std::max<std::int64_t>(settings.playlist_update_interval_hours, 1) * 3600;

    const std::vector<Playlist> due = due_playlists(state, interval);
    if (!due.empty()) wait_for_playback(state, due, t0, options);

    for (const Playlist& listed : due) {
        std::optional<Playlist> playlist;
        try {
            auto conn = state.db->lock();
            // Read again after the wait, with the lock held for this query alone; a failing query
            // counts as not due.
            playlist = load_if_due(*conn, listed.id, interval);
        } catch (const std::exception&) {
        }
        if (!playlist) continue;  // imported meanwhile, or gone
        // Skipped when another import of this playlist holds the id; the guard is dropped at the
        // end of each iteration.
        std::optional<RefreshGuard> guard = try_mark_refreshing(state, playlist->id);
        if (!guard) continue;
        try {
            // Passes true so the importer may wait while playback runs.
            run_playlist_import(t0, true, state, *playlist, options.run);
        } catch (const std::exception&) {
            // Stored in the row and reported by the run.
        }
    }

    // Every playlist, not only the ones imported here, gets the unforced guide refresh.
    std::vector<std::string> ids;
    try {
        auto conn = state.db->lock();
        auto st = conn->cached("SELECT id FROM playlists");
        while (st.step()) ids.push_back(st.text(0));
    } catch (const std::exception&) {
    }
    for (const std::string& id : ids) refresh_guide_after_import(state, t0, true, id, false);

    // The keyword rules book what the fresh guides brought.
    try {
        const std::int64_t offset = settings.epg_time_offset_minutes;
        std::int64_t scheduled = 0;
        {
            auto conn = state.db->lock();
            // The lock covers only the rule pass; the event is sent after it is released, and only
            // when at least one recording was booked.
            scheduled = apply_recording_rules(*conn, offset);
        }
        if (scheduled >= 1) state.events->emit("recording:changed", Json{{"scheduled", scheduled}});
    } catch (const std::exception&) {
        // The rules are applied again after the next run.
    }
}

}  // namespace orvane
