// The guide window's and the guide search's statements, shared with the
// tests of their plans.
#pragma once

namespace orvane {

// One live channel's programmes overlapping a window (?2 exclusive start,
// ?3 exclusive end, stored time), by start. The start is also bounded from
// below by the source's longest programme, so the walk on the start index
// begins near the window instead of at the channel's oldest programme.
extern const char* const kEpgWindowSql;

// The search's statement when the query holds no run of three characters:
// the LIKE test over every mapped channel's programmes still to come.
extern const char* const kSearchLikeSql;

// The search's statement when the query holds a run of three characters or
// more: read from the trigram index, then tested with LIKE.
extern const char* const kSearchTrigramSql;

}  // namespace orvane
