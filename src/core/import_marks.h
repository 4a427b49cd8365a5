#pragma once
// Import marks: every import notes what it saw in the temporary table
// `import_seen` under its mark number and, after a complete read only,
// deletes what it did not see. The caller holds the database lock.
#include <cstdint>

namespace orvane {

class Connection;

std::int64_t begin_import_marks(Connection& conn);
void end_import_marks(Connection& conn, std::int64_t run);

}  // namespace orvane
