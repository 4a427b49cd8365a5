/*
 * Answers the search box in two ways. search_index_hits ranks full-text matches with
 * kSearchRanksSql, then reads each ranked rowid's details with kSearchHitSql, dropping adult rows
 * and applying the limit in the loop. Its query text comes from trim_query and then
 * fts_query_text. stalker_search_hits reads one stored portal search list straight from
 * stalker_list_items.
 */
#include "catalogue/global_search.h"

#include "core/db.h"
#include "core/utf8.h"

namespace orvane {

// The matches in rank order, then each hit's row by its index row: the joins
// run for the rows answered, not for every match of a short prefix.
const char* const kSearchRanksSql =
    "SELECT si.rowid FROM search_index si WHERE search_index MATCH ?1 AND (?2 IS NULL OR si.playlist_id=?2) "
    "ORDER BY rank LIMIT ?3";

// Each index row joins only the table of its kind. COALESCE therefore picks that table's logo,
// poster or cover, its group name or year, and its adult flag, which is 0 when nothing joined.
const char* const kSearchHitSql =
    "SELECT si.item_id, si.kind, si.playlist_id, si.name,\n"
    "                COALESCE(lc.logo, m.poster, s.cover) AS image, COALESCE(lc.group_name, m.year, s.year) AS "
    "extra, COALESCE(lc.is_adult, m.is_adult, s.is_adult, 0) AS adult\n"
    "             FROM search_index si\n"
    "             LEFT JOIN live_channels lc ON lc.id=si.item_id AND si.kind='live'\n"
    "             LEFT JOIN vod_movies m ON m.id=si.item_id AND si.kind='movie'\n"
    "             LEFT JOIN vod_series s ON s.id=si.item_id AND si.kind='series'\n"
    "             WHERE si.rowid=?1";

namespace {

// The Unicode White_Space characters, shared by trim_query and words.
bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Splits at Unicode white space; an ill-formed byte is kept as text.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size();) {
        Utf8Step step = next_utf8(text, i);
        std::size_t len = step.valid ? step.length : 1;
        // A run of blanks ends the word once; for example "  la  casa " gives "la" and "casa".
        if (step.valid && is_white_space(step.scalar)) {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        } else {
            current.append(text, i, len);
        }
        i += len;
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

}  // namespace

std::string trim_query(const std::string& query) {
    std::size_t begin = 0, end = 0;
    bool any = false;
    for (std::size_t i = 0; i < query.size();) {
        Utf8Step step = next_utf8(query, i);
        std::size_t len = step.valid ? step.length : 1;
        // begin marks where the first non-blank scalar starts and end where the last one ends; an
        // empty or all-blank query gives an empty string.
        if (!(step.valid && is_white_space(step.scalar))) {
            if (!any) begin = i;
            any = true;
            end = i + len;
        }
        i += len;
    }
    return any ? query.substr(begin, end - begin) : std::string();
}

std::string fts_query_text(const std::string& trimmed) {
    std::string out;
    for (std::string w : words(trimmed)) {
        // Removing quotes keeps a word from closing its phrase early; an empty input gives an
        // empty query.
        std::erase(w, '"');
        if (!out.empty()) out += ' ';
        out += '"' + w + "\"*";
    }
    return out;
}

std::vector<SearchHit> search_index_hits(Connection& conn, const std::string& fts_query,
                                         const std::optional<std::string>& playlist_id, std::int64_t limit,
                                         bool hide_adult) {
    std::vector<std::int64_t> ranked;
    {
        Statement s = conn.cached(kSearchRanksSql);
        // Adult rows are left out after ranking, so the ranking is not cut short.
        s.bind(1, fts_query).bind(2, playlist_id).bind(3, hide_adult ? std::int64_t{-1} : limit);
        while (s.step()) ranked.push_back(s.int64(0));
    }
    std::vector<SearchHit> out;
    Statement s = conn.cached(kSearchHitSql);
    for (std::int64_t rowid : ranked) {
        // A negative limit never stops the loop; otherwise the loop stops once limit hits are
        // kept, whatever ranks remain.
        if (limit >= 0 && static_cast<std::int64_t>(out.size()) >= limit) break;
        s.reset();
        s.bind(1, rowid);
        // A rowid whose row is gone is skipped, and an adult flag stored as a nonzero integer
        // drops the hit when adult content is hidden.
        if (!s.step()) continue;
        if (hide_adult && s.column_type(6) == ColumnType::Integer && s.int64(6) != 0) continue;
        out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.opt_text(4), s.opt_text(5)});
    }
    return out;
}

std::vector<SearchHit> stalker_search_hits(Connection& conn, const std::string& playlist_id, const std::string& kind,
                                           const std::string& search, bool hide_adult) {
    std::vector<SearchHit> out;
    // Any kind other than "series" reads the film list.
    const bool series = kind == "series";
    Statement s = conn.cached(
        series ? "SELECT s.id, s.name, s.cover, s.year FROM stalker_list_items li JOIN vod_series s ON "
                 "s.id=li.item_id WHERE li.playlist_id=?1 AND li.kind='series' AND li.category_id='*' AND "
                 "li.sort='added' AND li.search=?2 AND (?3=0 OR s.is_adult=0) ORDER BY li.position LIMIT 50"
               : "SELECT m.id, m.name, m.poster, m.year FROM stalker_list_items li JOIN vod_movies m ON "
                 "m.id=li.item_id WHERE li.playlist_id=?1 AND li.kind='movie' AND li.category_id='*' AND "
                 "li.sort='added' AND li.search=?2 AND (?3=0 OR m.is_adult=0) ORDER BY li.position LIMIT 50");
    // A hide_adult of false binds 0, which makes ?3=0 true, so adult titles stay in.
    s.bind(1, playlist_id).bind(2, search).bind(3, hide_adult ? 1 : 0);
    while (s.step())
        out.push_back({s.text(0), series ? "series" : "movie", playlist_id, s.text(1), s.opt_text(2), s.opt_text(3)});
    return out;
}

}  // namespace orvane
