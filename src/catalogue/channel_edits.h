#pragma once
// The user's own changes to a playlist's channels: hidden channels and custom
// orders (JSON lists in the kv table, so that imports do not lose them) and
// renames (written into the channel row until the next import).
#include <optional>
#include <string>
#include <vector>

#include "catalogue/live_channel.h"

namespace orvane {

class Connection;

// The caller holds the database lock for each of these.
std::vector<LiveChannel> hidden_channels(Connection& conn, const std::string& profile_id,
                                         const std::string& playlist_id);
void write_channel_hidden(Connection& conn, const std::string& profile_id, const std::string& playlist_id,
                          const std::string& channel_id, bool hidden);
void write_channel_order(Connection& conn, const std::string& profile_id, const std::string& playlist_id,
                         const std::optional<std::string>& category_id, bool favorites,
                         const std::vector<std::string>& ids);
void rename_channel(Connection& conn, const std::string& channel_id, const std::string& name);

}  // namespace orvane
