#pragma once
// A panel's `get_series_info` answer read into the catalogue's episode rows
// and series columns.
#include <optional>
#include <string>
#include <vector>

#include "catalogue/vod_detail.h"
#include "core/json.h"

namespace orvane {

struct XtreamSeriesAnswer {
    std::optional<SeriesInfo> info;
    std::vector<FetchedEpisode> episodes;  // sorted by season, then episode
};

// Episode ids are the playlist id, "::" and the provider's episode id.
XtreamSeriesAnswer read_xtream_series_answer(const Json& answer, const std::string& playlist_id,
                                             const std::string& provider_series_id);

}  // namespace orvane
