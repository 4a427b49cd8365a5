#pragma once
// One series with all its episodes: refreshed from the provider when the
// stored list is older than six hours (or when asked), then read back with
// the viewer's watch progress.
#include <optional>
#include <string>
#include <vector>

#include "catalogue/viewer.h"
#include "catalogue/vod_records.h"

namespace orvane {

struct AppState;

inline constexpr std::int64_t kSeriesFreshSecs = 21600;

struct SeriesDetail {
    std::optional<Series> series;
    std::vector<Episode> episodes;
};

// Throws Error with the text the command answers.
SeriesDetail load_series_detail(AppState& state, const Viewer& viewer, const std::string& id, bool force);

}  // namespace orvane
