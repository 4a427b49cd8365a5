/*
 * Turns search hits into JSON objects with camelCase keys, writing an absent image or extra as
 * JSON null; the list form maps each hit in input order.
 */
#include "catalogue/search_hit.h"

namespace orvane {

Json search_hit_to_json(const SearchHit& hit) {
    auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    Json o = Json::object();
    o["itemId"] = hit.item_id;
    o["kind"] = hit.kind;
    o["playlistId"] = hit.playlist_id;
    o["name"] = hit.name;
    o["image"] = opt(hit.image);
    o["extra"] = opt(hit.extra);
    return o;
}

Json search_hits_to_json(const std::vector<SearchHit>& hits) {
    Json list = Json::array();
    for (const auto& hit : hits) list.push_back(search_hit_to_json(hit));
    return list;
}

}  // namespace orvane
