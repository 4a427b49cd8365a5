// The guide's hot statements (the window, the search and its choice between
// two plans, the automatic mapping by name), shared with the tests of their
// plans and the bench.
#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"

namespace orvane {

class Connection;

// One live channel's programmes overlapping a window (?2 exclusive start,
// ?3 exclusive end, stored time), by start. The start is also bounded from
// below by the source's longest programme, so the walk on the start index
// begins near the window instead of at the channel's oldest programme.
extern const char* const kEpgWindowSql;

// The search's statements: every programme still to come walked in start
// order; or, when the query holds a run of three characters or more, the
// trigram index's candidates, tested with LIKE and sorted; and the count of
// those candidates, up to a cap, that chooses between the two.
extern const char* const kSearchByStartSql;
extern const char* const kSearchTrigramSql;
extern const char* const kSearchCandidatesSql;

// Below this many candidates, the search reads the trigram index's. Counting
// them costs about four times what testing them does, and the walk reads
// fewer programmes the more there are: the cap balances the two worst cases
// (a word just under it, sorted; one just over it, walked).
inline constexpr std::int64_t kSearchCandidateCap = 5000;

// The automatic mapping's pass by folded name (?1 playlist, ?2 source).
extern const char* const kAutoMapByNameSql;

// search_epg with the cap given (0: always the walk in start order).
Json search_epg_with_cap(Connection& conn, const std::string& playlist_id, const std::string& query,
                         std::int64_t limit, std::int64_t now, std::int64_t candidate_cap);

}  // namespace orvane
