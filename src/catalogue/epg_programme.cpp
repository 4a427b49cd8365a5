/*
 * Turns one guide programme into its JSON object, key by key; each optional text that is absent
 * becomes null rather than being left out.
 */
#include "catalogue/epg_programme.h"

namespace orvane {

Json write_epg_programme(const EpgProgramme& p) {
    Json out = Json::object();
    out["channelId"] = p.channel_id;
    out["start"] = p.start;
    out["stop"] = p.stop;
    out["title"] = p.title;
    out["subtitle"] = json_or_null(p.subtitle);
    out["description"] = json_or_null(p.description);
    out["category"] = json_or_null(p.category);
    out["icon"] = json_or_null(p.icon);
    out["episodeNum"] = json_or_null(p.episode_num);
    out["rating"] = json_or_null(p.rating);
    return out;
}

}  // namespace orvane
