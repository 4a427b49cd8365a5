#pragma once
// One import per playlist at a time: the `refreshing` set of AppState, the
// guard that keeps an id in it, and the refresh requests of the page (now,
// and at start-up by the user's policy).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jobs/import_run.h"

namespace orvane {

struct AppState;
struct Playlist;
struct Settings;

// Holds a playlist id in `refreshing` until dropped. Movable into a task.
class RefreshGuard {
public:
    RefreshGuard(AppState& state, std::string playlist_id);
    ~RefreshGuard();
    RefreshGuard(RefreshGuard&& other) noexcept;
    RefreshGuard& operator=(RefreshGuard&& other) noexcept;
    RefreshGuard(const RefreshGuard&) = delete;
    RefreshGuard& operator=(const RefreshGuard&) = delete;

    const std::string& playlist_id() const { return id_; }
    // Removes the id now (the destructor then does nothing).
    void release();

private:
    AppState* state_;
    std::string id_;
};

// Enters the id; none when an import of that playlist already runs.
std::optional<RefreshGuard> try_mark_refreshing(AppState& state, const std::string& playlist_id);

inline constexpr const char* kRefreshBusyText = "Mise à jour déjà en cours";

// `refresh_playlist`: marks the playlist, checks it exists and starts the
// import (then, with with_epg, the forced guide refresh) on the runtime.
// Throws Error with kRefreshBusyText or the loading error.
void start_playlist_refresh(AppState& state, const std::string& playlist_id, bool with_epg,
                            const ImportRunOptions& options = {});

// The import part of the policy (pure): "always", "2days" (floor of two
// days) or anything else as "daily"; intervals below one hour count as one.
bool startup_import_due(const std::string& policy, std::uint32_t playlist_interval_hours,
                        const std::optional<std::int64_t>& updated_at, std::int64_t now);
// The age limit of guide sources under the policy, in seconds.
std::int64_t startup_guide_max_age(const std::string& policy, std::uint32_t epg_interval_hours);

// `startup_refresh`: true when a refresh was started. Throws the loading error.
bool startup_refresh(AppState& state, const std::string& playlist_id, const ImportRunOptions& options = {});

}  // namespace orvane
