// The one-run-per-playlist guard and the refresh requests of the page. The
// set's mutex is held only to insert, test or remove one id.
#include "jobs/refresh.h"

#include <algorithm>
#include <functional>
#include <thread>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/events.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "jobs/jobs_state.h"

namespace orvane {

// A non-null state_ means this guard still holds its id in refreshing.
RefreshGuard::RefreshGuard(AppState& state, std::string playlist_id)
    : state_(&state), id_(std::move(playlist_id)) {}

// The source is left empty, so only one of the two ever erases the id.
RefreshGuard::RefreshGuard(RefreshGuard&& other) noexcept : state_(other.state_), id_(std::move(other.id_)) {
    other.state_ = nullptr;
}

RefreshGuard& RefreshGuard::operator=(RefreshGuard&& other) noexcept {
    if (this != &other) {
        // The id this guard held is removed before it takes over the other one; self-move does
        // nothing.
        release();
        state_ = other.state_;
        id_ = std::move(other.id_);
        other.state_ = nullptr;
    }
    return *this;
}

RefreshGuard::~RefreshGuard() { release(); }

void RefreshGuard::release() {
    // Clearing state_ makes release idempotent: a second call or the destructor does nothing.
    if (state_ != nullptr) jobs_state(*state_).refreshing.erase(id_);
    state_ = nullptr;
}

std::optional<RefreshGuard> try_mark_refreshing(AppState& state, const std::string& playlist_id) {
    // When insert answers false the id is already in the set and no guard is made.
    if (!jobs_state(state).refreshing.insert(playlist_id)) return std::nullopt;
    return std::optional<RefreshGuard>(std::in_place, state, playlist_id);
}

namespace {

// Two days in seconds (2 * 86400).
constexpr std::int64_t kTwoDays = 172800;

// 0 hours counts as 1: 3600 s.
std::int64_t hours_at_least_one(std::uint32_t hours) { return std::max<std::int64_t>(hours, 1) * 3600; }

std::int64_t policy_floor(const std::string& policy) { return policy == "2days" ? kTwoDays : 0; }

}  // namespace

bool startup_import_due(const std::string& policy, std::uint32_t playlist_interval_hours,
                        const std::optional<std::int64_t>& updated_at, std::int64_t now) {
    if (policy == "always" || !updated_at) return true;
    // Example: updated 30 h ago with a 6 h interval. Under "2days" the limit is max(172800,
    // 21600), so 108000 s is not due; any other policy uses 21600, so it is due.
    return now - *updated_at >= std::max(policy_floor(policy), hours_at_least_one(playlist_interval_hours));
}

std::int64_t startup_guide_max_age(const std::string& policy, std::uint32_t epg_interval_hours) {
    return std::max(policy_floor(policy), hours_at_least_one(epg_interval_hours));
}

void start_playlist_refresh(AppState& state, const std::string& playlist_id, bool with_epg,
                            const ImportRunOptions& options) {
    // Marked before the existence check, so a second request in between is refused as busy.
    std::optional<RefreshGuard> guard = try_mark_refreshing(state, playlist_id);
    if (!guard) throw Error(kRefreshBusyText);
    load_playlist(*state.db, playlist_id);  // an unknown id fails here; the guard goes with the throw

    // Moved into a shared pointer so the task can hold it by copy; the guard is released when the
    // task and its copies are gone.
    auto guard_ptr = std::make_shared<RefreshGuard>(std::move(*guard));
    // The optional now holds an emptied guard, so resetting it removes nothing.
    guard.reset();
    spawn_task(state, [&state, guard_ptr, playlist_id, with_epg, options] {
        Playlist playlist;
        try {
            // Read again inside the task so the import works on the current row.
            playlist = load_playlist(*state.db, playlist_id);
        } catch (const std::exception&) {
            return;  // deleted meanwhile; the guard goes with the task
        }
        const auto started = mono_now();
        try {
            run_playlist_import(started, false, state, playlist, options);
        } catch (const std::exception&) {
            return;  // stored in the row and reported by the run
        }
        if (with_epg) refresh_guide_after_import(state, started, false, playlist_id, true);
        // The playlist counts as refreshing until its guide refresh has ended.
    });
}

bool startup_refresh(AppState& state, const std::string& playlist_id, const ImportRunOptions& options) {
    const Settings settings = settings_snapshot(*state.settings);
    const std::string& policy = settings.startup_refresh;
    const bool always = policy == "always";
    const Playlist playlist = load_playlist(*state.db, playlist_id);

    const std::int64_t now = now_unix();
    const bool import_due =
        startup_import_due(policy, settings.playlist_update_interval_hours, playlist.updated_at, now);
    // With no import due, the refresh goes ahead only when some enabled guide source is older than
    // the age limit or never updated.
    if (!always && !import_due) {
        std::int64_t stale = 0;
        try {
            auto conn = state.db->lock();
            auto st = conn->cached(
                "SELECT COUNT(*) FROM epg_sources WHERE playlist_id=?1 AND enabled=1 AND "
                "(last_update IS NULL OR last_update < ?2)");
            // Example: policy "daily" with a 12 h guide interval keeps sources updated within
            // 43200 s.
            st.bind(1, playlist_id).bind(2, now - startup_guide_max_age(policy, settings.epg_update_interval_hours));
            if (st.step()) stale = st.int64(0);
        } catch (const std::exception&) {
            // A failed count counts as no stale source, so nothing is started.
            stale = 0;
        }
        if (stale == 0) return false;
    }

    std::optional<RefreshGuard> guard = try_mark_refreshing(state, playlist_id);
    // An import already running for this playlist means no start-up refresh.
    if (!guard) return false;
    auto guard_ptr = std::make_shared<RefreshGuard>(std::move(*guard));
    guard.reset();
    spawn_task(state, [&state, guard_ptr, playlist, import_due, always, options] {
        const auto started = mono_now();
        bool imported = true;
        // When the import is not due, imported stays true and only the guide refresh runs.
        if (import_due) {
            try {
                run_playlist_import(started, true, state, playlist, options);
            } catch (const std::exception&) {
                imported = false;
            }
        }
        // The guide refresh no longer counts as the playlist's refresh.
        guard_ptr->release();
        // Forced only under the "always" policy.
        if (imported) refresh_guide_after_import(state, started, true, playlist.id, always);
        // Sent whether or not the import succeeded or the guide refresh ran.
        state.events->emit("startup:refresh", Json{{"done", true}, {"playlistId", playlist.id}});
    });
    return true;
}

}  // namespace orvane
