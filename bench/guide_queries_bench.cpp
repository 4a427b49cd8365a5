// Guide queries benchmark: a guide of 10,000 channels x 7 days (about 2.5
// million programmes) mapped to a playlist, then the page's grid cycle
// (5,000 channels in chunks of 150, a 7-hour window), now and next of 5,000
// channels, the guide search with a common and a rare word, and the
// automatic mapping of 50,000 live channels against 3 sources of 10,000
// guide channels with the fuzzy pass. The guide is written through the
// import's own batches (without the pacer's pauses), once into a file
// without the search index to show what the index costs in time and size.
// Prints the plan of every statement it times.
//
//   guide_queries_bench [channels] [days] [--no-cost]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/fold_name.h"
#include "catalogue/live_channel.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/import_marks.h"
#include "epg/epg.h"
#include "epg/epg_import.h"
#include "epg/guide_statements.h"

namespace fs = std::filesystem;
using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed time on the steady clock as a double in milliseconds; callers divide by 1000 where they
// report seconds.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Prints SQLite's EXPLAIN QUERY PLAN output for a statement, one line per plan row, using column
// 3, which holds the detail text.
void plan(Connection& conn, const std::string& label, const std::string& sql) {
    std::printf("plan of %s:\n", label.c_str());
    // Parameters such as ?1 stay unbound, because the plan does not need their values.
    auto st = conn.prepare("EXPLAIN QUERY PLAN " + sql);
    while (st.step()) std::printf("  %s\n", st.text(3).c_str());
}

// The window's statement as it would be without the lower bound.
const char* const kUnboundedWindowSql =
    "SELECT p.channel_id, p.start, p.stop, p.title, p.subtitle, p.description, p.category, p.icon, "
    "p.episode_num, p.rating FROM epg_mappings m JOIN epg_programs p "
    "ON p.source_id=m.source_id AND p.channel_id=m.epg_channel_id "
    "WHERE m.live_channel_id=?1 AND p.stop > ?2 AND p.start < ?3 ORDER BY p.start";

// The layout of the generated guide: channels × days, per_day equal slots a day, the first
// starting at first (unix seconds).
struct GuideShape {
    int channels = 0;
    int days = 0;
    int per_day = 36;
    std::int64_t first = 0;
    // Slot length in seconds, from integer division: 86400 / 36 = 2400 s, so each programme lasts
    // 40 minutes.
    std::int64_t step() const { return 86400 / per_day; }
};

// Id of guide channel c in source s1, for example 42 gives "c42.s1"; live channels with i % 5 == 0
// carry this id so they can map by id.
std::string guide_channel_id(int c) { return "c" + std::to_string(c) + ".s1"; }

// Source s1's channels and programmes, through the import's batches of
// 5,000 rows (one transaction each) and its closing sweep.
double import_guide(const std::shared_ptr<DbHandle>& db, const GuideShape& g) {
    const auto t = Clock::now();
    // A single batch for source s1 carries both channels and programmes, in the same way as the
    // import.
    EpgImportBatch batch;
    batch.source_id = "s1";
    batch.db = db;
    {
        // Both import runs are opened before any row is written and closed only after the sweep;
        // the block releases the connection before the writes, which reach the database through
        // batch.db.
        auto conn = db->lock();
        batch.channel_run = begin_import_marks(*conn);
        batch.programme_run = begin_import_marks(*conn);
    }
    // Writes as soon as 5,000 rows are pending, which mirrors the import's batch size; each write
    // is one transaction.
    const auto flush_when_full = [&] {
        if (batch.pending.size() >= 5000) write_epg_batch(batch);
    };
    // All channels are queued before any programme.
    for (int c = 0; c < g.channels; ++c) {
        batch.pending.emplace_back(EpgChannelItem{guide_channel_id(c), "Source1 Chaîne " + std::to_string(c) + " HD", {}});
        flush_when_full();
    }
    for (int c = 0; c < g.channels; ++c) {
        // 7 days × 36 slots gives 252 programmes per channel, so 10,000 channels give 2,520,000.
        for (int slot = 0; slot < g.days * g.per_day; ++slot) {
            EpgProgramme p;
            p.channel_id = guide_channel_id(c);
            p.start = g.first + slot * g.step();
            p.stop = p.start + g.step();
            // Every seventh slot is "Le Journal" (36 per channel), the common search word;
            // "Zanzibar express" occurs once, on channel 4242 slot 100 (100 % 7 is 2), and only
            // when there are more than 4,242 channels.
            p.title = slot % 7 == 0 ? "Le Journal"
                                    : (c == 4242 && slot == 100 ? "Zanzibar express" : "Émission " + std::to_string(slot));
            p.description = "Une description de l'émission, assez longue pour ressembler à un vrai guide.";
            batch.pending.emplace_back(std::move(p));
            flush_when_full();
        }
    }
    // Writes whatever is still pending below the 5,000-row threshold.
    write_epg_batch(batch);
    sweep_epg_source(batch, true);
    {
        auto conn = db->lock();
        end_import_marks(*conn, batch.channel_run);
        end_import_marks(*conn, batch.programme_run);
    }
    // Seconds, covering the marks, every batch and the sweep.
    return ms_since(t) / 1000;
}

// The playlist 'pl' and its three guide sources s1 to s3; both databases need them before anything
// refers to them.
void add_playlist_and_sources(Connection& conn) {
    conn.exec("INSERT INTO playlists(id, name, kind, added_at, prefs_json) VALUES('pl','Bench','m3u',0,'{}')");
    for (int s = 1; s <= 3; ++s)
        conn.exec("INSERT INTO epg_sources(id, playlist_id, name, seq) VALUES('s" + std::to_string(s) + "','pl','S'," +
                  std::to_string(s) + ")");
}

double file_mb(const std::shared_ptr<DbHandle>& db, const fs::path& file) {
    // TRUNCATE copies the write-ahead log into the main file and empties it, so the main file's
    // size accounts for all the data.
    db->lock()->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return static_cast<double>(fs::file_size(file)) / 1e6;
}

// What the search's indexes (trigrams, start order) cost the import: the
// same guide written into a file without them, first import and re-import.
void search_index_cost(const fs::path& dir, const GuideShape& g, double with_first, double with_again,
                       double with_mb) {
    // A second database in the same temporary directory, removed at the end of this function.
    const fs::path file = dir / "without-search.sqlite";
    auto db = open_database(file);
    {
        auto conn = db->lock();
        add_playlist_and_sources(*conn);
        // The triggers are dropped before epg_search, because otherwise inserts into epg_programs
        // would still fire triggers that write to the missing table.
        conn->exec(
            "DROP TRIGGER epg_programs_search_insert; DROP TRIGGER epg_programs_search_delete; "
            "DROP TRIGGER epg_programs_search_update; DROP TABLE epg_search; DROP INDEX idx_epg_programs_start;");
    }
    // The first import goes into empty tables; the second rewrites the same rows, which times the
    // re-import path.
    const double first = import_guide(db, g);
    const double again = import_guide(db, g);
    const double mb = file_mb(db, file);
    std::printf("guide import (the import's batches, no pauses), %d programmes:\n", g.channels * g.days * g.per_day);
    std::printf("  with the search indexes:    first %.1f s, re-import %.1f s, file %.0f MB\n", with_first, with_again,
                with_mb);
    std::printf("  without the search indexes: first %.1f s, re-import %.1f s, file %.0f MB\n", first, again, mb);
    // For example, 30 s with the indexes against 20 s without them prints x1.50.
    std::printf("  the indexes cost x%.2f first import, x%.2f re-import, +%.0f MB (x%.2f)\n", with_first / first,
                with_again / again, with_mb - mb, with_mb / mb);
    // The handle is released before its file and the -wal and -shm side files are removed.
    db.reset();
    fs::remove(file);
    fs::remove(fs::path(file.string() + "-wal"));
    fs::remove(fs::path(file.string() + "-shm"));
}

}  // namespace

int main(int argc, char** argv) {
    // Positional arguments are parsed with std::stoi, which throws on text that is not a number.
    const int channels = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int days = argc > 2 ? std::stoi(argv[2]) : 7;
    // The process id in the name keeps concurrent runs out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("orvane-guide-queries-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "korvalink.sqlite";
    auto db = open_database(file);
    const std::int64_t now = now_unix();
    // The guide starts two days ago, so the 7 days cover the window and the now and next around
    // the current time.
    const GuideShape g{channels, days, 36, now - 2 * 86400};

    auto t = Clock::now();
    {
        auto conn = db->lock();
        add_playlist_and_sources(*conn);
        Transaction tx(*conn);
        auto ch = conn->prepare(
            "INSERT INTO epg_channels(source_id, channel_id, display_name, name_folded) VALUES(?1,?2,?3,?4)");
        // Sources s2 and s3 get channels only, written directly with folded names, for example
        // "Source2 Chaîne 17 HD"; s1 is filled later by import_guide.
        for (int s = 2; s <= 3; ++s) {
            for (int c = 0; c < channels; ++c) {
                const std::string name = "Source" + std::to_string(s) + " Chaîne " + std::to_string(c) + " HD";
                ch.bind(1, "s" + std::to_string(s)).bind(2, "c" + std::to_string(c) + ".s" + std::to_string(s));
                ch.bind(3, name).bind(4, fold_name(name));
                ch.run();
                ch.reset();
            }
        }
        auto live = conn->prepare(
            "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, epg_channel_id, seq) "
            "VALUES(?1,'pl',?2,?3,?4,?5,?6)");
        // c = i % channels, so several live channels share a guide channel: with 10,000 channels,
        // 7 and 10,007 both become "FR: Source3 Chaîne 7 FHD", which is close to s3's "Source3
        // Chaîne 7 HD" but not equal to it.
        for (int i = 0; i < 50000; ++i) {
            // A fifth by guide id, a fifth by folded name, a fifth fuzzy, the rest without a match.
            std::string name = "Live " + std::to_string(i), epg;
            const int c = i % channels;
            if (i % 5 == 0) epg = guide_channel_id(c);
            else if (i % 5 == 1) name = "Source2 Chaîne " + std::to_string(c) + " HD";
            else if (i % 5 == 2) name = "FR: Source3 Chaîne " + std::to_string(c) + " FHD";
            // epg stays an empty string except in the by-id case, and the by-id mapping statement
            // skips ''.
            live.bind(1, "pl::" + std::to_string(i)).bind(2, std::to_string(i)).bind(3, name).bind(4, fold_name(name));
            live.bind(5, epg).bind(6, i);
            live.run();
            live.reset();
        }
        tx.commit();
    }
    std::printf("catalogue: 50,000 live channels, 2 x %d guide channels in %.1f s\n", channels, ms_since(t) / 1000);
    // The cost measurement is skipped only when the third argument is exactly "--no-cost", so
    // channels and days must be given before it.
    const bool cost = !(argc > 3 && std::string(argv[3]) == "--no-cost");
    // s1 is imported before the automatic mapping, so its channels exist when the mapping runs.
    const double first = import_guide(db, g);
    if (cost) {
        const double again = import_guide(db, g);
        // file_mb checkpoints and measures the main database before search_index_cost opens its
        // second file.
        search_index_cost(dir, g, first, again, file_mb(db, file));
    } else {
        std::printf("guide import (the import's batches, no pauses): %.1f s\n", first);
    }

    {
        // The automatic mapping's statements, as it runs them (before any ANALYZE).
        auto conn = db->lock();
        // These plans are printed before ANALYZE, so they show what the mapping gets on a database
        // without statistics.
        plan(*conn, "auto_map_epg by guide id",
             "SELECT lc.id, ec.channel_id FROM live_channels lc "
             "JOIN epg_channels ec ON ec.source_id=?2 AND ec.channel_id=lc.epg_channel_id "
             "WHERE lc.playlist_id=?1 AND lc.epg_channel_id IS NOT NULL AND lc.epg_channel_id<>''");
        plan(*conn, "auto_map_epg by folded name", kAutoMapByNameSql);
        plan(*conn, "auto_map_epg unmapped channels",
             "SELECT id, name_folded FROM live_channels WHERE playlist_id=?1 "
             "AND id NOT IN (SELECT live_channel_id FROM epg_mappings)");
    }
    {
        auto conn = db->lock();
        t = Clock::now();
        // Runs with the fuzzy pass on; the timing includes the time the connection stays locked.
        const auto mapped = auto_map_epg(*conn, "pl", true);
        std::printf("auto_map_epg, 50,000 live channels, 3 x %d guide channels, fuzzy: %lld mapped in %.0f ms (lock held "
                    "throughout)\n",
                    channels, static_cast<long long>(mapped), ms_since(t));
        // Statistics are gathered after the mapping, so the grid, now and next, and search timings
        // below run with them.
        conn->exec("ANALYZE");
    }

    // The grid: the first 5,000 channels mapped by id (every fifth live channel).
    std::vector<std::string> grid;
    // i = 0, 5, 10 … are the live channels mapped by guide id; 5,000 of them stop at pl::24995.
    for (int i = 0; i < 50000 && grid.size() < 5000; i += 5) grid.push_back("pl::" + std::to_string(i));
    double total = 0, worst = 0;
    // 5,000 ids in chunks of 150 make 33 full calls and a last one of 50.
    for (std::size_t at = 0; at < grid.size(); at += 150) {
        std::vector<std::string> chunk(grid.begin() + at, grid.begin() + std::min(grid.size(), at + 150));
        auto conn = db->lock();
        const auto t0 = Clock::now();
        // From one hour ago to six hours ahead, a 7-hour window; the lock is taken per chunk, as
        // separate page requests would take it.
        const Json w = get_epg_window(*conn, chunk, now - 3600, now + 6 * 3600, 0);
        const double d = ms_since(t0);
        total += d;
        worst = std::max(worst, d);
    }
    std::printf("grid cycle: 5,000 channels in chunks of 150, 7-hour window: %.0f ms in total, slowest call %.1f ms\n",
                total, worst);
    {
        // The statement alone (rows read, no JSON), with and without the
        // lower bound that keeps it from walking each channel's past.
        auto conn = db->lock();
        // The string is compared by pointer, which works because the loop goes over these same two
        // pointers.
        for (const char* sql : {kEpgWindowSql, kUnboundedWindowSql}) {
            auto stmt = conn->prepare(sql);
            std::size_t rows = 0;
            const auto t0 = Clock::now();
            for (const std::string& id : grid) {
                // The statement is prepared once and reset before each channel is bound.
                stmt.reset();
                stmt.bind(1, id).bind(2, now - 3600).bind(3, now + 6 * 3600);
                while (stmt.step()) ++rows;
            }
            std::printf("  statement alone, %s: %zu rows in %.0f ms\n",
                        sql == kEpgWindowSql ? "with the lower bound" : "without it", rows, ms_since(t0));
        }
    }
    {
        // The channel lists' now and next, for the same 5,000 channels.
        std::vector<LiveChannel> listed(grid.size());
        // Only the ids are filled in; channel_now_next sets now and next on the entries.
        for (std::size_t i = 0; i < grid.size(); ++i) listed[i].id = grid[i];
        auto conn = db->lock();
        const auto t0 = Clock::now();
        channel_now_next(*conn, listed, 0);
        const double d = ms_since(t0);
        // Counts the channels that received both a current and a following programme.
        const auto filled = std::count_if(listed.begin(), listed.end(), [](const LiveChannel& c) { return c.now && c.next; });
        std::printf("channel_now_next, 5,000 channels: %.1f ms (%ld with now and next)\n", d, static_cast<long>(filled));
    }
    // "Journal" matches 36 programmes on every channel; "Zanzibar" matches a single one.
    for (const char* word : {"Journal", "Zanzibar"}) {
        auto conn = db->lock();
        const auto t0 = Clock::now();
        const Json hits = search_epg(*conn, "pl", word, 200, now);
        std::printf("search_epg \"%s\", limit 200: %zu hits in %.1f ms\n", word, hits.size(), ms_since(t0));
        // Per the labels printed below, cap 0 forces the walk in start order and cap 2^40 forces
        // the trigram candidates.
        for (std::int64_t cap : {std::int64_t{0}, std::int64_t{1} << 40}) {
            const auto t1 = Clock::now();
            const Json forced = search_epg_with_cap(*conn, "pl", word, 200, now, cap);
            std::printf("  %s alone: %zu hits in %.1f ms\n", cap ? "trigram candidates" : "walk in start order",
                        forced.size(), ms_since(t1));
        }
    }
    {
        auto conn = db->lock();
        // These plans come after ANALYZE and can differ from those printed before the mapping.
        plan(*conn, "get_epg_window", kEpgWindowSql);
        plan(*conn, "channel_now_next", kNowNextSql);
        plan(*conn, "search_epg (trigram index)", kSearchTrigramSql);
        plan(*conn, "search_epg (walk in start order)", kSearchByStartSql);
        plan(*conn, "search_epg (candidate count)", kSearchCandidatesSql);
        plan(*conn, "get_epg_window without the lower bound", kUnboundedWindowSql);
    }
    // The database is closed before its directory is deleted.
    db.reset();
    fs::remove_all(dir);
    return 0;
}
