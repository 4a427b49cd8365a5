#pragma once
// A channel's programmes asked of its provider directly, stored nowhere:
// one day (the catch-up day view) and the provider's short guide.
#include <cstdint>
#include <string>
#include <vector>

#include "epg/epg.h"

namespace orvane {

struct AppState;

// Blocking (network); the database lock is held only for the row reads.
std::vector<EpgProgramme> channel_day_epg(AppState& state, const std::string& channel_id, const std::string& day,
                                          std::int64_t from, std::int64_t to);
std::vector<EpgProgramme> xtream_short_epg(AppState& state, const std::string& channel_id);

}  // namespace orvane
