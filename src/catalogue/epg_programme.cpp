#include "catalogue/epg_programme.h"

namespace orvane {

namespace {
Json opt(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
}  // namespace

Json write_epg_programme(const EpgProgramme& p) {
    Json out = Json::object();
    out["channelId"] = p.channel_id;
    out["start"] = p.start;
    out["stop"] = p.stop;
    out["title"] = p.title;
    out["subtitle"] = opt(p.subtitle);
    out["description"] = opt(p.description);
    out["category"] = opt(p.category);
    out["icon"] = opt(p.icon);
    out["episodeNum"] = opt(p.episode_num);
    out["rating"] = opt(p.rating);
    return out;
}

}  // namespace orvane
