// The guide search's statements, shared with the test of their plans.
#pragma once

namespace orvane {

// The search's statement when the query holds a run of three characters or
// more: read from the trigram index, then tested with LIKE.
extern const char* const kSearchTrigramSql;

}  // namespace orvane
