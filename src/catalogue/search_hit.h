#pragma once
// One result of a search over the catalogue (the global search and the
// search by cast), and its JSON form.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane {

struct SearchHit {
    std::string item_id;
    std::string kind;  // "live", "movie" or "series"
    std::string playlist_id;
    std::string name;
    std::optional<std::string> image;  // logo, poster or cover
    std::optional<std::string> extra;  // the year of a film or series
};

// {itemId, kind, playlistId, name, image, extra}, in this order.
Json search_hit_to_json(const SearchHit& hit);
Json search_hits_to_json(const std::vector<SearchHit>& hits);

}  // namespace orvane
