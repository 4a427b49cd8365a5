// The programme on air now and the next one of each listed channel.
#include <exception>

#include "catalogue/live_channel.h"
#include "core/clock.h"
#include "core/db.h"
#include "epg/epg.h"

namespace orvane {

// The guide of a channel is walked in start order on an index that also
// holds the stop time: a range on the stop time would read every programme
// still to come and sort them for two rows. The walk begins at (now - the
// source's longest programme): nothing that started earlier is still on.
const char* const kNowNextSql =
    "SELECT p.channel_id, p.start, p.stop, p.title, p.subtitle, p.description, p.category, p.icon, "
    "p.episode_num, p.rating FROM epg_mappings m "
    "JOIN epg_programs p ON p.source_id=m.source_id AND p.channel_id=m.epg_channel_id "
    "WHERE m.live_channel_id=?1 AND p.start > coalesce(?2 - (SELECT longest FROM epg_source_longest "
    "WHERE source_id=m.source_id), -9223372036854775807 - 1) "
    "AND +p.stop > ?2 ORDER BY p.start LIMIT 2";

namespace {

EpgProgramme programme_from_row(const Statement& s) {
    EpgProgramme p;
    p.channel_id = s.text(0);
    p.start = s.int64(1);
    p.stop = s.int64(2);
    p.title = s.text(3);
    p.subtitle = s.opt_text(4);
    p.description = s.opt_text(5);
    p.category = s.opt_text(6);
    p.icon = s.opt_text(7);
    p.episode_num = s.opt_text(8);
    p.rating = s.opt_text(9);
    return p;
}

void fill_one(Statement& stmt, LiveChannel& channel, std::int64_t bound) {
    stmt.reset();
    stmt.bind(1, channel.id).bind(2, bound);
    std::optional<EpgProgramme> first, second;
    if (stmt.step()) {
        first = programme_from_row(stmt);
        if (stmt.step()) second = programme_from_row(stmt);
    }
    if (!first) return;
    if (first->start <= bound) {
        channel.now = std::move(first);
        channel.next = std::move(second);
    } else {
        channel.next = std::move(first);
    }
}

}  // namespace

void channel_now_next(Connection& conn, std::vector<LiveChannel>& channels, std::int64_t offset_minutes) {
    if (channels.empty()) return;
    const std::int64_t bound = now_unix() - offset_minutes * 60;
    try {
        Statement stmt = conn.cached(kNowNextSql);
        for (auto& channel : channels) {
            try {
                fill_one(stmt, channel, bound);
            } catch (const std::exception&) {
                // One channel's failed read costs only its own now and next.
            }
        }
    } catch (const std::exception&) {
    }
}

void channel_now_next(Connection& conn, LiveChannel& channel, std::int64_t offset_minutes) {
    try {
        Statement stmt = conn.cached(kNowNextSql);
        fill_one(stmt, channel, now_unix() - offset_minutes * 60);
    } catch (const std::exception&) {
    }
}

}  // namespace orvane
