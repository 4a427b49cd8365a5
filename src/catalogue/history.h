#pragma once
// Watch history of each profile: resume points of films and episodes, the
// recently watched channels and the continue-watching row.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/viewer.h"
#include "core/json.h"

namespace orvane {

class Connection;

struct ContinueWatchingItem {
    std::string item_id;
    std::string kind;
    std::string playlist_id;
    std::int64_t watched_at = 0;
    double position_secs = 0;
    double duration_secs = 0;
    bool finished = false;
    std::string name;
    std::optional<std::string> image;
    std::optional<std::string> series_id;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode;
};

Json continue_watching_item_to_json(const ContinueWatchingItem& item);

// Finished: a duration above 0 and more than 92 % of it reached.
bool is_finished(double position, double duration);

// The caller holds the database lock for each of these.
void history_set_progress(Connection& conn, const std::string& profile_id, const std::string& kind,
                          const std::string& item_id, double position, double duration);
void history_set_watched(Connection& conn, const std::string& profile_id, const std::string& kind,
                         const std::string& item_id, bool watched);
std::optional<std::pair<double, double>> history_progress(Connection& conn, const std::string& profile_id,
                                                          const std::string& kind, const std::string& item_id);
// Unfinished films and episodes, newest first; a negative limit has no bound.
std::vector<ContinueWatchingItem> continue_watching(Connection& conn, const Viewer& viewer,
                                                    const std::optional<std::string>& playlist_id,
                                                    std::int64_t limit);
// The statement text, for the plan checks.
extern const char* const kContinueWatchingSql;

void clear_history(Connection& conn, const std::string& profile_id, const std::optional<std::string>& kind);

}  // namespace orvane
