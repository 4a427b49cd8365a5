// The guide grid's window and the guide search, through the channel
// mappings: a channel without a mapping has no programmes.
#include <algorithm>
#include <vector>

#include "core/db.h"
#include "core/text.h"
#include "epg/epg.h"
#include "epg/guide_statements.h"

namespace orvane {

// A programme ends at most `longest` seconds after it starts, so one that
// ends after the window's start began after (start - longest). A source
// without the figure (programmes an old file kept of a removed source)
// walks the channel's whole past.
const char* const kEpgWindowSql =
    "SELECT p.channel_id, p.start, p.stop, p.title, p.subtitle, p.description, p.category, p.icon, "
    "p.episode_num, p.rating FROM epg_mappings m "
    "JOIN epg_programs p ON p.source_id=m.source_id AND p.channel_id=m.epg_channel_id "
    "WHERE m.live_channel_id=?1 AND p.start > coalesce(?2 - (SELECT longest FROM epg_source_longest "
    "WHERE source_id=m.source_id), -9223372036854775807 - 1) "
    "AND p.start < ?3 AND p.stop > ?2 ORDER BY p.start";

// Every programme still on or to come, walked in start order from (now -
// the longest programme of any source) until the limit is met: quick when
// hits are common, as it stops early.
const char* const kSearchByStartSql =
    "SELECT lc.id, lc.name, lc.logo, p.start, p.stop, p.title, p.description, p.category "
    "FROM epg_programs p CROSS JOIN epg_mappings m ON m.source_id=p.source_id AND m.epg_channel_id=p.channel_id "
    "CROSS JOIN live_channels lc ON lc.id=m.live_channel_id "
    "WHERE p.start > coalesce(?2 - (SELECT max(longest) FROM epg_source_longest), -9223372036854775807 - 1) "
    "AND p.stop > ?2 AND lc.playlist_id=?1 AND (p.title LIKE ?3 OR p.description LIKE ?3) "
    "ORDER BY p.start LIMIT ?4";

const char* const kSearchCandidatesSql =
    "SELECT count(*) FROM (SELECT 1 FROM epg_search WHERE epg_search MATCH ?1 LIMIT ?2)";

const char* const kSearchTrigramSql =
    "SELECT lc.id, lc.name, lc.logo, p.start, p.stop, p.title, p.description, p.category "
    "FROM epg_search f JOIN epg_programs p ON p.rowid=f.rowid "
    "JOIN epg_mappings m ON m.source_id=p.source_id AND m.epg_channel_id=p.channel_id "
    "JOIN live_channels lc ON lc.id=m.live_channel_id "
    "WHERE epg_search MATCH ?5 AND lc.playlist_id=?1 AND p.stop > ?2 "
    "AND (p.title LIKE ?3 OR p.description LIKE ?3) ORDER BY p.start LIMIT ?4";

namespace {

Json opt_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A row that cannot be read as a programme (a NULL where a value is
// required) is none.
std::optional<EpgProgramme> programme_from_row(const Statement& row) {
    for (int column : {0, 1, 2, 3})
        if (row.is_null(column)) return std::nullopt;
    EpgProgramme p;
    p.channel_id = row.text(0);
    p.start = row.int64(1);
    p.stop = row.int64(2);
    p.title = row.text(3);
    p.subtitle = row.opt_text(4);
    p.description = row.opt_text(5);
    p.category = row.opt_text(6);
    p.icon = row.opt_text(7);
    p.episode_num = row.opt_text(8);
    p.rating = row.opt_text(9);
    return p;
}

}  // namespace

// One writer for the programme record, shared with the channel lists.
Json epg_programme_to_json(const EpgProgramme& p) { return write_epg_programme(p); }

Json get_epg_window(Connection& conn, const std::vector<std::string>& channel_ids, std::int64_t from,
                    std::int64_t to, std::int64_t offset_minutes) {
    const std::int64_t shift = offset_minutes * 60;
    auto stmt = conn.cached(kEpgWindowSql);
    Json answer = Json::object();
    for (const std::string& id : channel_ids) {
        stmt.reset();
        stmt.bind(1, id).bind(2, from - shift).bind(3, to - shift);
        Json list = Json::array();
        while (stmt.step()) {
            auto p = programme_from_row(stmt);
            if (!p) continue;
            p->channel_id = id;
            p->start += shift;
            p->stop += shift;
            list.push_back(epg_programme_to_json(*p));
        }
        answer[id] = std::move(list);
    }
    return answer;
}

namespace {

// Byte offsets of the characters of a UTF-8 text, and its size last.
std::vector<std::size_t> character_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) offsets.push_back(i);
    offsets.push_back(text.size());
    return offsets;
}

void append_quoted(std::string& query, std::string_view token) {
    if (!query.empty()) query += " AND ";
    query += '"';
    for (char c : token) {
        if (c == '"') query += '"';
        query += c;
    }
    query += '"';
}

// The full-text query that finds every programme the LIKE pattern can
// match: the index holds trigrams without their positions, so each literal
// run of three characters or more between wildcards is asked for as
// trigrams covering it (every third one and the last), all required; each
// is quoted, so the text never becomes query syntax. Empty when no run is
// long enough for a trigram; the search then reads the programmes alone.
std::string trigram_query(std::string_view text) {
    std::string query;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find_first_of("%_", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view run = text.substr(at, end - at);
        const std::vector<std::size_t> chars = character_offsets(run);
        const std::size_t count = chars.size() - 1;
        if (count >= 3) {
            for (std::size_t i = 0;; i += 3) {
                const std::size_t first = std::min(i, count - 3);
                append_quoted(query, run.substr(chars[first], chars[first + 3] - chars[first]));
                if (first == count - 3) break;
            }
        }
        at = end + 1;
    }
    return query;
}

}  // namespace

// The rows are those of the LIKE test in every case: the trigram index only
// narrows the programmes read (its case folding is wider than LIKE's, so it
// finds a superset) and the LIKE test still decides. A query the index
// cannot narrow to fewer than `candidate_cap` programmes is common enough
// for the walk in start order to meet the limit sooner than sorting every
// candidate would.
Json search_epg_with_cap(Connection& conn, const std::string& playlist_id, const std::string& query,
                         std::int64_t limit, std::int64_t now, std::int64_t candidate_cap) {
    const std::string_view text = trim_unicode(query);
    const std::string pattern = "%" + std::string(text) + "%";
    const std::string match = trigram_query(text);
    bool narrow = false;
    if (!match.empty()) {
        auto count = conn.cached(kSearchCandidatesSql);
        count.bind(1, match).bind(2, candidate_cap);
        narrow = count.step() && count.int64(0) < candidate_cap;
    }
    auto stmt = narrow ? conn.cached(kSearchTrigramSql) : conn.cached(kSearchByStartSql);
    stmt.bind(1, playlist_id).bind(2, now).bind(3, pattern).bind(4, limit);
    if (narrow) stmt.bind(5, match);
    Json hits = Json::array();
    while (stmt.step()) {
        Json hit = Json::object();
        hit["channelId"] = stmt.text(0);
        hit["channelName"] = stmt.text(1);
        hit["logo"] = opt_text(stmt.opt_text(2));
        hit["start"] = stmt.int64(3);
        hit["stop"] = stmt.int64(4);
        hit["title"] = stmt.text(5);
        hit["description"] = opt_text(stmt.opt_text(6));
        hit["category"] = opt_text(stmt.opt_text(7));
        hits.push_back(std::move(hit));
    }
    return hits;
}

Json search_epg(Connection& conn, const std::string& playlist_id, const std::string& query, std::int64_t limit,
                std::int64_t now) {
    return search_epg_with_cap(conn, playlist_id, query, limit, now, kSearchCandidateCap);
}

}  // namespace orvane
