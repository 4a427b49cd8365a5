#pragma once
// What other areas may use of the programme guide.
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

class Connection;

// One guide programme. Its channel id is the guide channel id in the stored
// guide, and the asked-for live channel id in answers built from a provider.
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

// Import runs: every import marks what it saw in the temporary table
// `import_seen` under its run number and, after a complete read only,
// deletes what it did not see. The caller holds the database lock.
std::int64_t begin_import_run(Connection& conn);
void end_import_run(Connection& conn, std::int64_t run);

// Keeps the source made from the playlist's own guide address in step with
// that address (created, re-pointed, or removed when the address is blank).
void sync_manual_epg_source(Connection& conn, const std::string& playlist_id,
                            const std::optional<std::string>& epg_url);

}  // namespace orvane
