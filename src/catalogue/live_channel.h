#pragma once
// One row of `live_channels` as the catalogue hands it out, and the page of
// any paged list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/epg_programme.h"
#include "core/json.h"

namespace orvane {

class Statement;

struct LiveChannel {
    std::string id;
    std::string playlist_id;
    std::string stream_id;
    std::string name;
    std::optional<std::string> logo;
    std::optional<std::string> category_id;
    std::optional<std::string> group_name;
    std::optional<std::string> epg_channel_id;
    bool tv_archive = false;
    std::int64_t tv_archive_duration = 0;
    bool is_adult = false;
    std::optional<std::int64_t> channel_number;
    bool favorite = false;
    std::optional<EpgProgramme> now;
    std::optional<EpgProgramme> next;
};

// Reads by column name; throws Error for a NULL required column or a value
// of another storage type. A missing or unreadable `favorite` is false.
LiveChannel live_channel_from_row(const Statement& row);
// `now` and `next` are written only when present.
Json live_channel_to_json(const LiveChannel& channel);
Json live_channels_to_json(const std::vector<LiveChannel>& channels);

// The reply of every paged list: items, the count of the whole filtered
// set, and the offset exactly as asked.
Json item_page_to_json(Json items, std::int64_t total, std::int64_t offset);

}  // namespace orvane
