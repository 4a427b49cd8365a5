#pragma once
// The one search box over every playlist's channels, films and series: the
// full-text index that imports rebuild, and the stored portal search lists.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/search_hit.h"
#include "core/json.h"

namespace orvane {

class Connection;

// The query trimmed of Unicode white space at both ends.
std::string trim_query(const std::string& query);
// Each word, its double quotes removed, as a quoted prefix phrase: «"fra"*
// "deu"*». Every word must then start a token of the name or the extra.
std::string fts_query_text(const std::string& trimmed_query);

// The caller holds the database lock. Throws Error when the query fails.
std::vector<SearchHit> search_index_hits(Connection& conn, const std::string& fts_query,
                                         const std::optional<std::string>& playlist_id, std::int64_t limit,
                                         bool hide_adult);
// At most 50 titles of a stored portal search list ("movie" or "series").
std::vector<SearchHit> stalker_search_hits(Connection& conn, const std::string& playlist_id, const std::string& kind,
                                           const std::string& search, bool hide_adult);

// The statement texts, for the plan checks: the ranked matches, and one hit.
extern const char* const kSearchRanksSql;
extern const char* const kSearchHitSql;

}  // namespace orvane
