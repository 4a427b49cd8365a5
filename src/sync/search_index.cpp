// The search index rebuild. Every statement holds the database lock alone
// and the pacer rests between statements, never with the lock held.
#include "sync/search_index.h"

#include <limits>
#include <optional>

#include "core/db.h"
#include "core/pacing.h"

namespace orvane {
namespace {

constexpr std::int64_t kMaxRowid = std::numeric_limits<std::int64_t>::max();

struct IndexedKind {
    const char* kind;
    const char* table;
    const char* extra;
};

constexpr IndexedKind kKinds[] = {
    {"live", "live_channels", "COALESCE(group_name,'')"},
    {"movie", "vod_movies", "COALESCE(genre,'')||' '||COALESCE(year,'')"},
    {"series", "vod_series", "COALESCE(genre,'')||' '||COALESCE(year,'')"},
};

// Items whose index row is still right, found while the old rows are
// checked, so that they are neither deleted nor copied again: an import that
// changed little rewrites little of the full-text table.
constexpr const char* kKeptTable =
    "CREATE TEMP TABLE IF NOT EXISTS search_index_kept(playlist_id TEXT NOT NULL, kind TEXT NOT NULL, "
    "item_id TEXT NOT NULL, row INTEGER NOT NULL, PRIMARY KEY(playlist_id, kind, item_id)) WITHOUT ROWID";

void forget_kept(DbHandle& db, const std::string& playlist_id) {
    auto conn = db.lock();
    auto st = conn->cached("DELETE FROM temp.search_index_kept WHERE playlist_id=?1");
    st.bind(1, playlist_id);
    st.run();
}

// Checks the playlist's old rows batch by batch: rows whose item is gone or
// changed, and second rows of one item, are deleted; the others are kept.
// The playlist id is not indexed in the full-text table, so each batch
// starts after the last rowid it looked at: the scan covers the playlist's
// own span once instead of passing the rows of other playlists every time.
std::uint64_t check_old_rows(ImportPacer& pacer, const std::string& playlist_id, DbHandle& db) {
    std::uint64_t kept = 0;
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        const std::int64_t batch = search_index_batch(pacer);
        std::optional<std::int64_t> high;
        {
            auto conn = db.lock();
            std::int64_t found = 0;
            {
                auto find = conn->cached(
                    "SELECT COUNT(*), MAX(rowid) FROM (SELECT rowid FROM search_index WHERE rowid>=?2 AND "
                    "playlist_id=?1 ORDER BY rowid LIMIT ?3)");
                find.bind(1, playlist_id).bind(2, low).bind(3, batch);
                if (find.step()) {
                    found = find.int64(0);
                    high = find.opt_int64(1);
                }
            }
            if (!high) return kept;
            std::int64_t stale = 0, kept_here = 0;
            {
                auto del = conn->cached(
                    "DELETE FROM search_index WHERE rowid IN (SELECT s.rowid FROM search_index s "
                    "WHERE s.rowid BETWEEN ?2 AND ?3 AND s.playlist_id=?1 AND NOT EXISTS ("
                    "SELECT 1 FROM live_channels c WHERE s.kind='live' AND c.id=s.item_id AND c.playlist_id=?1 "
                    "AND c.name=s.name AND COALESCE(c.group_name,'')=s.extra "
                    "UNION ALL SELECT 1 FROM vod_movies m WHERE s.kind='movie' AND m.id=s.item_id "
                    "AND m.playlist_id=?1 AND m.name=s.name AND COALESCE(m.genre,'')||' '||COALESCE(m.year,'')=s.extra "
                    "UNION ALL SELECT 1 FROM vod_series v WHERE s.kind='series' AND v.id=s.item_id "
                    "AND v.playlist_id=?1 AND v.name=s.name AND COALESCE(v.genre,'')||' '||COALESCE(v.year,'')=s.extra))");
                del.bind(1, playlist_id).bind(2, low).bind(3, *high);
                del.run();
                stale = conn->changes();
            }
            {
                auto keep = conn->cached(
                    "INSERT OR IGNORE INTO temp.search_index_kept(playlist_id, kind, item_id, row) "
                    "SELECT ?1, kind, item_id, rowid FROM search_index WHERE rowid BETWEEN ?2 AND ?3 AND playlist_id=?1");
                keep.bind(1, playlist_id).bind(2, low).bind(3, *high);
                keep.run();
                kept_here = conn->changes();
            }
            if (kept_here < found - stale) {
                auto dup = conn->cached(
                    "DELETE FROM search_index WHERE rowid IN (SELECT s.rowid FROM search_index s "
                    "WHERE s.rowid BETWEEN ?2 AND ?3 AND s.playlist_id=?1 AND NOT EXISTS ("
                    "SELECT 1 FROM temp.search_index_kept k WHERE k.playlist_id=?1 AND k.kind=s.kind "
                    "AND k.item_id=s.item_id AND k.row=s.rowid))");
                dup.bind(1, playlist_id).bind(2, low).bind(3, *high);
                dup.run();
            }
            kept += static_cast<std::uint64_t>(kept_here);
        }
        pacer.tick();
        if (*high == kMaxRowid) return kept;
        low = *high + 1;
    }
}

std::uint64_t copy_rows(ImportPacer& pacer, const std::string& playlist_id, DbHandle& db, const IndexedKind& k) {
    std::optional<std::int64_t> min, max;
    {
        auto conn = db.lock();
        auto span = conn->cached(std::string("SELECT MIN(rowid), MAX(rowid) FROM ") + k.table +
                                 " WHERE playlist_id=?1");
        span.bind(1, playlist_id);
        if (span.step()) {
            min = span.opt_int64(0);
            max = span.opt_int64(1);
        }
    }
    if (!min || !max) return 0;

    const std::string insert = std::string("INSERT INTO search_index(item_id, kind, playlist_id, name, extra) SELECT id, '") +
                               k.kind + "', playlist_id, name, " + k.extra + " FROM " + k.table +
                               " WHERE rowid BETWEEN ?2 AND ?3 AND +playlist_id=?1 AND NOT EXISTS (SELECT 1 FROM temp.search_index_kept k "
                               "WHERE k.playlist_id=?1 AND k.kind='" + k.kind + "' AND k.item_id=" + k.table + ".id)";
    // "+playlist_id" keeps the planner on the rowid range: with the
    // playlist's index it would read all the playlist's rows at every window.
    std::uint64_t total = 0;
    std::int64_t low = *min;
    while (low <= *max) {
        const std::int64_t batch = search_index_batch(pacer);
        const std::int64_t high = low > kMaxRowid - (batch - 1) ? kMaxRowid : low + batch - 1;
        {
            auto conn = db.lock();
            auto st = conn->cached(insert);
            st.bind(1, playlist_id).bind(2, low).bind(3, high);
            st.run();
            total += static_cast<std::uint64_t>(conn->changes());
        }
        pacer.tick();
        if (high == kMaxRowid) break;
        low = high + 1;
    }
    return total;
}

}  // namespace

std::int64_t search_index_batch(const ImportPacer& pacer) { return pacer.active() ? 200 : 2000; }

SearchIndexResult rebuild_search_index(ImportPacer& pacer, const std::string& playlist_id, DbHandle& db) {
    {
        auto conn = db.lock();
        conn->exec(kKeptTable);
    }
    forget_kept(db, playlist_id);  // left over by a rebuild that failed
    SearchIndexResult result;
    try {
        result.rows = check_old_rows(pacer, playlist_id, db);
        for (const IndexedKind& k : kKinds) result.rows += copy_rows(pacer, playlist_id, db, k);
    } catch (...) {
        try {
            forget_kept(db, playlist_id);
        } catch (const std::exception&) {
        }
        throw;
    }
    forget_kept(db, playlist_id);
    result.rested = pacer.slept_total();
    return result;
}

}  // namespace orvane
