// The import run of one playlist. The database lock is held only for the
// single statements here; importers and the index rebuild take it batch by
// batch on their own.
#include "jobs/import_run.h"

#include <cstdio>
#include <future>
#include <thread>

#include "core/app_state.h"
#include "core/db.h"
#include "core/error.h"
#include "core/events.h"
#include "core/log.h"
#include "epg/epg.h"
#include "jobs/jobs_state.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "sync/guide_refresh.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "core/progress.h"
#include "sync/search_index.h"

namespace orvane {
namespace {

// A failure that ends the run before its outcome could be recorded.
class UnrecordedFailure : public Error {
public:
    using Error::Error;
};

// One decimal: 12.34 s prints as "12.3".
std::string seconds_since(MonoClock::time_point t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", std::chrono::duration<double>(mono_now() - t).count());
    return buf;
}

bool playback_active(AppState& state) { return state.playback && current_playback_kind(*state.playback); }

void import_by_kind(bool wait_while_playing, AppState& state, const Playlist& playlist,
                    const ImportRunOptions& options) {
    if (playlist.kind == "xtream") {
        import_xtream_playlist(state, playlist, options.xtream);
    } else if (playlist.kind == "stalker") {
        // A copy, so the callback added below does not change the caller's options.
        StalkerImportOptions stalker = options.stalker;
        // A callback given by the caller wins; otherwise one is added only when the guide steps
        // are switched on.
        if (!stalker.refresh_guide && jobs_state(state).guide_steps)
            stalker.refresh_guide = [&state](const std::string& id, bool force) {
                refresh_playlist_epg(mono_now(), false, state, id, force);
            };
        import_stalker_playlist(state, playlist, wait_while_playing, stalker);
    } else if (playlist.kind == "m3u") {
        // An m3u playlist whose effective kind is xtream tries the Xtream API first and falls back
        // to parsing the file.
        if (effective_playlist_kind(playlist) != "xtream") {
            import_m3u_playlist(state, playlist, true, options.m3u);
            return;
        }
        try {
            import_xtream_playlist(state, playlist, options.xtream);
            return;
        } catch (const std::exception& e) {
            log::warn(log::kSync, "m3u " + playlist.id + ": Xtream API refresh failed (" + e.what() +
                                      "), parsing the file");
        }
        try {
            // The flag is cleared before the file parse, which then runs with false; a failure to
            // clear it leaves as UnrecordedFailure, so nothing is stored in the row.
            set_xtream_api_flag(*state.db, playlist.id, false);
        } catch (const std::exception& e) {
            throw UnrecordedFailure(e.what());
        }
        import_m3u_playlist(state, playlist, false, options.m3u);
    } else {
        // Caught by the run like any importer error, so it is stored in the row.
        throw Error("unknown playlist kind " + playlist.kind);
    }
}

// The failed outcome: row, log line and the final "error" event. Reverting
// updated_at keeps a run whose index failed counted as failed, so the next
// background run tries again.
[[noreturn]] void fail_run(AppState& state, const Playlist& playlist, MonoClock::time_point t0,
                           const std::string& error, bool revert_updated_at) {
    {
        auto conn = state.db->lock();
        // Restores updated_at to the value the Playlist held when the run was called, undoing the
        // stamp written after a successful import.
        if (revert_updated_at) {
            auto st = conn->cached("UPDATE playlists SET last_error=?2, updated_at=?3 WHERE id=?1");
            st.bind(1, playlist.id).bind(2, error).bind(3, playlist.updated_at);
            st.run();
        } else {
            auto st = conn->cached("UPDATE playlists SET last_error=?2 WHERE id=?1");
            st.bind(1, playlist.id).bind(2, error);
            st.run();
        }
    }
    log::warn(log::kSync, "import " + playlist.id + ": failed after " + seconds_since(t0) + " s (" + error + ")");
    emit_progress(state.events, playlist.id, "error", "Échec de la mise à jour", 0, 0, true, error);
    // The caller gets a plain Error carrying the same text that went into the row and the event.
    throw Error(error);
}

SearchIndexResult rebuild_on_worker(AppState& state, const std::string& playlist_id,
                                    const ImportRunOptions& options) {
    // The index step is step 5 of 6 in the progress of the page.
    ImportPacer pacer = import_pacer_new(progress_step(playlist_id, "index", "Indexation…", 5, 6), state.events,
                                         state.playback);
    if (options.index_sleeper) pacer.sleeper = options.index_sleeper;

    std::promise<SearchIndexResult> promise;
    std::future<SearchIndexResult> result = promise.get_future();
    // A copy of the shared handle keeps the database alive for the thread.
    std::shared_ptr<DbHandle> db = state.db;
    std::thread worker;
    try {
        // The pacer and promise are moved into the thread; the result or exception of the rebuild
        // travels back through the promise.
        worker = std::thread([pacer = std::move(pacer), promise = std::move(promise), id = playlist_id, db]() mutable {
            name_this_thread("orvane-import");
            try {
                promise.set_value(rebuild_search_index(pacer, id, *db));
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
    } catch (const std::exception& e) {
        // Thread creation failing is turned into an Error naming the step.
        throw Error(std::string("start index thread: ") + e.what());
    }
    // Joined at once: the caller blocks until the rebuild ends.
    worker.join();
    try {
        return result.get();
    } catch (const std::future_error&) {
        // A future_error from get is reported as an interrupted import.
        throw Error("import interrompu");
    }
}

}  // namespace

void run_playlist_import(MonoClock::time_point started, bool wait_while_playing, AppState& state,
                         const Playlist& playlist, const ImportRunOptions& options) {
    (void)started;  // the guide steps of the caller share it; the importers take their own
    const auto t0 = mono_now();
    log::info(log::kSync, "import " + playlist.id + ": start (" + playlist.kind +
                              (playback_active(state) ? ", playback active" : "") + ")");
    // The failure is only captured here; fail_run is called outside the catch block.
    std::optional<std::string> failure;
    try {
        import_by_kind(wait_while_playing, state, playlist, options);
    } catch (const UnrecordedFailure&) {
        // Passed on untouched: no row update, log line or event.
        throw;
    } catch (const std::exception& e) {
        failure = e.what();
    }

    // fail_run never returns, so the lines below run only after a successful import.
    if (failure) fail_run(state, playlist, t0, *failure, false);
    {
        auto conn = state.db->lock();
        // updated_at is stamped before the index rebuild; an index failure reverts it through
        // fail_run with true.
        auto st = conn->cached("UPDATE playlists SET updated_at=?2, last_error=NULL WHERE id=?1");
        st.bind(1, playlist.id).bind(2, now_unix());
        st.run();
    }

    const auto t1 = mono_now();
    SearchIndexResult indexed;
    try {
        indexed = rebuild_on_worker(state, playlist.id, options);
    } catch (const std::exception& e) {
        fail_run(state, playlist, t0, e.what(), true);
    }
    log_import_step(playlist.id, "search index", t1, indexed.rows, indexed.rested);

    // Off in tools and tests, which then skip the mapping.
    if (jobs_state(state).guide_steps) {
        const Settings settings = settings_snapshot(*state.settings);
        const bool fuzzy = playlist.prefs.epg_fuzzy_matching || settings.collapse_channel_variants;
        try {
            // The lock is held for the whole mapping.
            auto conn = state.db->lock();
            auto_map_epg(*conn, playlist.id, fuzzy);
        } catch (const std::exception&) {
            // The mapping is retried after the next import or guide refresh.
        }
    }

    log::info(log::kSync, "import " + playlist.id + ": done in " + seconds_since(t0) + " s");
    // The final event reports 1 of 1 and the ended flag.
    emit_progress(state.events, playlist.id, "done", "Liste mise à jour", 1, 1, true, std::nullopt);
    state.events->emit("playlist:updated", Json{{"playlistId", playlist.id}});
}

void refresh_guide_after_import(AppState& state, MonoClock::time_point started, bool wait_while_playing,
                                const std::string& playlist_id, bool force) {
    // Nothing happens when the guide steps are off.
    if (!jobs_state(state).guide_steps) return;
    try {
        refresh_playlist_epg(started, wait_while_playing, state, playlist_id, force);
    } catch (const std::exception&) {
        // The guide stores its own failures on its sources.
    }
}

}  // namespace orvane
