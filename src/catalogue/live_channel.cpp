/*
 * Converts live channel rows to structs and structs to JSON. live_channel_from_row reads one
 * result row by column name. live_channel_to_json writes its camel-case object, with the
 * programmes on now and next. item_page_to_json wraps any list of such objects with its total and
 * offset.
 */
#include "catalogue/live_channel.h"

#include "catalogue/row_read.h"
#include "core/db.h"

namespace orvane {

LiveChannel live_channel_from_row(const Statement& r) {
    LiveChannel c;
    c.id = row::text(r, "id");
    c.playlist_id = row::text(r, "playlist_id");
    c.stream_id = row::text(r, "stream_id");
    c.name = row::text(r, "name");
    c.logo = row::opt_text(r, "logo");
    c.category_id = row::opt_text(r, "category_id");
    c.group_name = row::opt_text(r, "group_name");
    c.epg_channel_id = row::opt_text(r, "epg_channel_id");
    c.tv_archive = row::flag(r, "tv_archive");
    c.tv_archive_duration = row::integer(r, "tv_archive_duration");
    c.is_adult = row::flag(r, "is_adult");
    c.channel_number = row::opt_integer(r, "channel_number");
    c.favorite = row::loose_flag(r, "favorite");
    return c;
}

Json live_channel_to_json(const LiveChannel& c) {
    Json out = Json::object();
    out["id"] = c.id;
    out["playlistId"] = c.playlist_id;
    out["streamId"] = c.stream_id;
    out["name"] = c.name;
    out["logo"] = json_or_null(c.logo);
    out["categoryId"] = json_or_null(c.category_id);
    out["groupName"] = json_or_null(c.group_name);
    out["epgChannelId"] = json_or_null(c.epg_channel_id);
    out["tvArchive"] = c.tv_archive;
    out["tvArchiveDuration"] = c.tv_archive_duration;
    out["isAdult"] = c.is_adult;
    // A missing channel number is written as null, not left out.
    out["channelNumber"] = c.channel_number ? Json(*c.channel_number) : Json(nullptr);
    out["favorite"] = c.favorite;
    if (c.now) out["now"] = write_epg_programme(*c.now);
    if (c.next) out["next"] = write_epg_programme(*c.next);
    return out;
}

Json live_channels_to_json(const std::vector<LiveChannel>& channels) {
    Json out = Json::array();
    // Keeps the channels in the order given.
    for (const auto& c : channels) out.push_back(live_channel_to_json(c));
    return out;
}

Json item_page_to_json(Json items, std::int64_t total, std::int64_t offset) {
    Json out = Json::object();
    out["items"] = std::move(items);
    out["total"] = total;
    out["offset"] = offset;
    return out;
}

}  // namespace orvane
