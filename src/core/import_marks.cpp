#include <atomic>

#include "core/db.h"
#include "core/import_marks.h"

namespace orvane {
namespace {
std::atomic<std::int64_t> next_run{1};
}

std::int64_t begin_import_marks(Connection& conn) {
    conn.exec(
        "CREATE TEMP TABLE IF NOT EXISTS import_seen(run INTEGER NOT NULL, id TEXT NOT NULL, "
        "PRIMARY KEY(run, id)) WITHOUT ROWID");
    return next_run.fetch_add(1);
}

void end_import_marks(Connection& conn, std::int64_t run) {
    try {
        auto stmt = conn.cached("DELETE FROM import_seen WHERE run=?1");
        stmt.bind(1, run);
        stmt.run();
    } catch (const std::exception&) {
        // Stale marks cannot match another run and vanish with the connection.
    }
}

}  // namespace orvane
