#pragma once
// One guide programme, the record the guide stores and the channel lists
// carry as their programme on air now and next.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace orvane {

// Its channel id is the guide channel id in the stored guide, and the
// asked-for live channel id in answers built from a provider.
struct EpgProgramme {
    std::string channel_id;
    std::int64_t start = 0;
    std::int64_t stop = 0;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::optional<std::string> icon;
    std::optional<std::string> episode_num;
    std::optional<std::string> rating;
};

// channelId, start, stop, title, subtitle, description, category, icon,
// episodeNum, rating, in that order; absent texts as null.
Json write_epg_programme(const EpgProgramme& programme);

}  // namespace orvane
