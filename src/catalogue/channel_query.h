#pragma once
// The live channel lists: one playlist section by section (a category, all
// channels, favourites, recently watched, a name search), paged, counted and
// put into the user's custom order.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/live_channel.h"
#include "catalogue/viewer.h"
#include "core/json.h"

namespace orvane {

class Connection;

struct ChannelQuery {
    std::string playlist_id;
    std::optional<std::string> category_id;
    bool favorites = false;
    bool recent = false;
    std::optional<std::string> search;
    std::int64_t offset = 0;
    std::int64_t limit = 500;
    bool with_epg = true;
    bool include_hidden = false;
    bool archive_only = false;
    std::optional<std::string> sort;
};

// Every key optional; unknown keys ignored; throws Error for a value of the
// wrong type (offset and limit must be JSON integers).
ChannelQuery channel_query_from_value(const Json& value);

// What the settings add to a channel list.
struct ChannelListSettings {
    bool hide_plus_one_channels = false;
};

struct ChannelPage {
    std::vector<LiveChannel> items;
    std::int64_t total = 0;
    std::int64_t offset = 0;
};

// The statement texts of a list and their parameters: the count, and the
// row ids of the page in order. Throws NoRowError when the playlist does
// not exist. The caller holds the database lock.
struct ChannelSql {
    std::string count;
    std::string page_ids;
    std::vector<std::string> params;
};
ChannelSql live_channel_sql(Connection& conn, const Viewer& viewer, const ChannelQuery& query,
                            const ChannelListSettings& settings);

// The page without now and next (the caller fills them in under the same
// lock). Throws NoRowError when the playlist does not exist, Error for a
// failed query. The caller holds the database lock.
ChannelPage query_live_channels(Connection& conn, const Viewer& viewer, const ChannelQuery& query,
                                const ChannelListSettings& settings);

// One channel by id with the viewer's favourite flag; none when no row.
std::optional<LiveChannel> find_live_channel(Connection& conn, const Viewer& viewer, const std::string& id);

// The custom order of a page: channels missing from the stored list first,
// in their query order, then the listed ones in list order.
using ChannelPositions = std::unordered_map<std::string, std::int64_t>;
bool channel_order_compare(const ChannelPositions& positions, const LiveChannel& a, const LiveChannel& b);
void apply_channel_order(const ChannelPositions& positions, std::vector<LiveChannel>& page);

// A stored JSON array of texts; none when the text is anything else.
std::optional<std::vector<std::string>> parse_id_list(const std::string& text);
// The list under a kv key; empty when absent, unreadable or not a list.
std::vector<std::string> read_id_list(Connection& conn, const std::string& key);

std::string hidden_channels_key(const std::string& profile_id, const std::string& playlist_id);
std::string channel_order_key(const std::string& profile_id, const std::string& playlist_id,
                              const std::optional<std::string>& category_id, bool favorites);

}  // namespace orvane
