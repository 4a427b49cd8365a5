// Search index rebuild of a 150,000-item playlist stored after another one
// of the same size, with the batch size of idle time and of playback (the
// rests replaced by nothing), and the same playlist alone for comparison.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/db.h"
#include "core/events.h"
#include "core/pacing.h"
#include "core/progress.h"
#include "sync/search_index.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void add_playlist(DbHandle& db, const std::string& id, int live, int movies, int series) {
    auto conn = db.lock();
    conn->exec("INSERT INTO playlists(id, name, kind, added_at, prefs_json) VALUES('" + id + "','" + id +
               "','m3u',0,'{}')");
    Transaction tx(*conn);
    auto range = [&](int n) {
        return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(n - 1) + ") ";
    };
    conn->exec(range(live) +
               "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, group_name, seq) "
               "SELECT '" + id + "::'||i, '" + id + "', i, 'Chaîne numéro '||i||' HD', 'chaine numero '||i||' hd', "
               "'Groupe '||(i % 50), i FROM n");
    conn->exec(range(movies) +
               "INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, genre, year, seq) "
               "SELECT '" + id + "::'||i, '" + id + "', i, 'Le film '||i, 'le film '||i, 'Drame', '20'||(i % 25), i "
               "FROM n");
    conn->exec(range(series) +
               "INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, genre, year, seq) "
               "SELECT '" + id + "::'||i, '" + id + "', i, 'La série '||i, 'la serie '||i, 'Comédie', NULL, i FROM n");
    tx.commit();
}

double rebuild(DbHandle& db, const std::string& id, bool playback_batches) {
    auto beat = std::make_shared<PlaybackBeat>();
    if (playback_batches) beat->beat("live");
    ImportPacer pacer = import_pacer_new(progress_step(id, "index", "Indexation…", 5, 6), nullptr, beat);
    // No rests, but the beat kept fresh so that the playback batch size holds.
    pacer.sleeper = [beat, playback_batches](std::chrono::nanoseconds) {
        if (playback_batches) beat->beat("live");
    };
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = thread_cpu_seconds();
    const SearchIndexResult r = rebuild_search_index(pacer, id, db);
    const double cpu = thread_cpu_seconds() - cpu0;
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // On a busy machine the wall time runs ahead of the work: both are shown.
    std::printf("  %-8s batch %4lld: %llu rows in %.2f s (%.2f s of CPU)\n", id.c_str(),
                static_cast<long long>(search_index_batch(pacer)), static_cast<unsigned long long>(r.rows), secs, cpu);
    return secs;
}

void clear_index(DbHandle& db, const std::string& id) {
    auto conn = db.lock();
    conn->exec("DELETE FROM search_index WHERE playlist_id='" + id + "'");
}

// First rebuild (no old rows) and a repeated one over a changed tenth of
// the items, at both batch sizes. Answers the slowest.
double measure(DbHandle& db, const std::string& id) {
    double worst = 0;
    for (bool playing : {false, true}) {
        clear_index(db, id);
        std::printf(" first rebuild:\n");
        worst = std::max(worst, rebuild(db, id, playing));
        {
            auto conn = db.lock();
            conn->exec("UPDATE live_channels SET name=name||' (nouveau)' WHERE playlist_id='" + id + "' AND seq % 10 = 0");
        }
        std::printf(" again, a tenth of the channels renamed:\n");
        worst = std::max(worst, rebuild(db, id, playing));
    }
    return worst;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("orvane-bench-index-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    double worst = 0;
    {
        auto db = open_database(dir / "two.sqlite");
        add_playlist(*db, "A", 100000, 30000, 20000);
        add_playlist(*db, "B", 100000, 30000, 20000);
        rebuild(*db, "A", false);
        std::printf("B (150,000 items) stored after A (150,000 items, indexed):\n");
        worst = measure(*db, "B");
    }
    {
        auto db = open_database(dir / "one.sqlite");
        add_playlist(*db, "B", 100000, 30000, 20000);
        std::printf("the same playlist alone:\n");
        measure(*db, "B");
    }
    fs::remove_all(dir);
    std::printf("slowest rebuild next to the other playlist: %.2f s (limit 3 s) %s\n", worst,
                worst < 3.0 ? "OK" : "TOO SLOW");
    return worst < 3.0 ? 0 : 1;
}
