#pragma once
// The rebuild of one playlist's rows of the full-text table `search_index`,
// batch by batch so that other commands reach the database in between.
#include <chrono>
#include <cstdint>
#include <string>

namespace orvane {

class DbHandle;
class ImportPacer;

struct SearchIndexResult {
    std::uint64_t rows = 0;  // the playlist's rows after the rebuild: kept and copied
    std::chrono::nanoseconds rested{0};
};

// Rows per statement: 2000, or 200 while playback is active.
std::int64_t search_index_batch(const ImportPacer& pacer);

// Rows whose item is unchanged stay; the others are deleted and copied
// again. Blocking; run it on a worker thread. Throws the database error that
// ended it: rows already deleted are gone and rows already copied stay.
SearchIndexResult rebuild_search_index(ImportPacer& pacer, const std::string& playlist_id, DbHandle& db);

}  // namespace orvane
