// Imports a large generated catalogue from the fake panel into a fresh
// database and compares it with the machine's write limit: the same rows
// written into the same schema with the same statements and 2000-row
// transactions, without network or parsing. Both runs end with the search
// index rebuild. Run it from a Release build.
//
//   xtream_import_bench [live films series]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "catalogue/fold_name.h"
#include "core/import_marks.h"
#include "core/app_state.h"
#include "core/db.h"
#include "core/pacing.h"
#include "epg/epg.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "fakes/test_app.h"
#include "providers/xtream/xtream.h"
#include "catalogue/channel_names.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "core/progress.h"
#include "sync/search_index.h"

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the peak resident set size of the whole process, which Linux reports in kibibytes. It is a
// peak and never goes down, so a later reading covers everything since start.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Gives wall time in seconds as a double, using the steady clock so that clock changes cannot skew
// a run.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Takes the database lock every 5 ms and keeps the longest wait: an upper
// bound of how long any holder kept it.
class LockProbe {
public:
    // The thread starts in the initializer list. It is declared after stop_ and longest_ns_, so
    // both are already built when run() first reads them; declaring thread_ above them would let
    // the thread read unbuilt members.
    explicit LockProbe(DbHandle& db) : db_(db), thread_([this] { run(); }) {}
    // Stops the loop and joins. In main the probe is declared after app, so it is destroyed first,
    // while the database it points at still exists.
    ~LockProbe() {
        stop_ = true;
        thread_.join();
    }
    // Converts nanoseconds to milliseconds: 12500000 ns reads as 12.5 ms. The counter is atomic,
    // so this may be called while the thread still runs.
    double longest_ms() const { return longest_ns_ / 1e6; }

private:
    void run() {
        while (!stop_) {
            const auto t = Clock::now();
            { auto conn = db_.lock(); }
            const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count();
            // Only the probe thread writes longest_ns_, so the separate load and store cannot lose
            // a larger value.
            if (waited > longest_ns_) longest_ns_ = waited;
            // Samples are about 5 ms apart, and the lock stays free between them.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    DbHandle& db_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> longest_ns_{0};
    std::thread thread_;
};

// Rebuilds the search index of playlist pid with a pacer for progress step 5 of 6, labelled
// "index", and returns the number of index rows written. Both runs call it, so both totals include
// the same rebuild.
std::uint64_t rebuild_index(AppState& state, const std::string& pid) {
    ImportPacer pacer = import_pacer_new(progress_step(pid, "index", "Indexation…", 5, 6), nullptr, state.playback);
    return rebuild_search_index(pacer, pid, *state.db).rows;
}

// The write limit: the import's statements fed with ready-made items.
template <typename Item>
std::vector<Item> make_items(std::uint64_t count, Item (*make)(std::uint64_t)) {
    std::vector<Item> items;
    // Reserves the full count so that building the items never reallocates.
    items.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) items.push_back(make(i));
    return items;
}

// Writes items in batches of 2000, each under one lock and one transaction. bind fills the insert
// for one item and returns its id, which is then recorded in import_seen under run.
template <typename Item, typename Bind>
void write_direct(DbHandle& db, const std::string& sql, std::int64_t run, const std::vector<Item>& items, Bind bind) {
    // seq counts across batches, so each row's seq is its position in items: 0 for the first row
    // and 4499 for the last of 4500.
    std::int64_t seq = 0;
    // For 4500 items the batches are [0,2000), [2000,4000) and [4000,4500); end clamps the last
    // one.
    for (std::size_t start = 0; start < items.size(); start += 2000) {
        const std::size_t end = std::min(items.size(), start + 2000);
        // The lock is held for a whole batch, so other users of the database wait at most one
        // batch at a time.
        auto conn = db.lock();
        Transaction tx(*conn);
        // Both statements come from the connection's cache once per batch, while the lock is held,
        // and are reused for every row of it.
        auto insert = conn->cached(sql);
        auto seen = conn->cached("INSERT OR IGNORE INTO import_seen(run, id) VALUES(?1, ?2)");
        for (std::size_t i = start; i < end; ++i) {
            const std::string id = bind(insert, items[i], seq++);
            insert.run();
            // Resetting after each run lets the same prepared statement take the next row's binds.
            insert.reset();
            // INSERT OR IGNORE keeps a repeated id from failing the batch; the mark for that id
            // stays single.
            seen.bind(1, run).bind(2, id);
            seen.run();
            seen.reset();
        }
        tx.commit();
    }
}

// Builds the item the importer would build from the generated JSON of index i. The result is
// dereferenced unchecked, so every generated item must read back.
XtreamLiveItem live_item(std::uint64_t i) { return *read_xtream_live_item(Json::parse(fake::generated_live_item(i))); }
XtreamMovieItem movie_item(std::uint64_t i) {
    return *read_xtream_movie_item(Json::parse(fake::generated_movie_item(i)));
}
XtreamSeriesItem series_item(std::uint64_t i) {
    return *read_xtream_series_item(Json::parse(fake::generated_series_item(i)));
}

}  // namespace

int main(int argc, char** argv) {
    // strtoull returns 0 for a non-number, so "abc" asks for no live channels. The defaults give
    // 150000 + 100000 + 20000 = 270000 rows.
    const std::uint64_t n_live = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 150'000;
    const std::uint64_t n_films = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100'000;
    const std::uint64_t n_series = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20'000;
    const std::uint64_t total = n_live + n_films + n_series;
    // Taken before any work, so the process's starting peak can be told apart from the import's.
    const long rss_start = peak_rss_kib();

    // 1. The import from the fake panel.
    double import_s = 0, import_index_s = 0, longest_lock_ms = 0;
    long rss_import = 0;
    {
        fake::FakeServer server(std::chrono::seconds(3600));
        fake::XtreamPanel panel(server);
        // The same 50 generated categories answer the live, film and series category requests.
        const Json categories = fake::generated_categories(50);
        for (const char* action : {"get_live_categories", "get_vod_categories", "get_series_categories"})
            panel.set_json(action, categories);
        // Each list action answers with the requested number of generated items.
        panel.set_generated("get_live_streams", n_live);
        panel.set_generated("get_vod_streams", n_films);
        panel.set_generated("get_series", n_series);

        fake::TestApp app;
        app.add_playlist("P", "xtream", server.url(""), "user", "pass");
        const Playlist playlist = load_playlist(*app.state().db, "P");
        // Started after the playlist is loaded and before the timer, so it watches the lock for
        // the whole import.
        LockProbe probe(*app.state().db);
        const auto t0 = Clock::now();
        import_xtream_playlist(app.state(), playlist);
        import_s = seconds_since(t0);
        // Read as soon as the import ends, so waits during the index rebuild are not counted.
        longest_lock_ms = probe.longest_ms();
        const auto t1 = Clock::now();
        const auto indexed = rebuild_index(app.state(), "P");
        import_index_s = seconds_since(t1);
        // A peak since process start, so it covers the import and the rebuild together.
        rss_import = peak_rss_kib();
        // The first number is the requested total and the three counts come from the tables, so
        // any shortfall shows as a gap between them.
        std::printf("import: %llu rows (%lld live, %lld films, %lld series), %llu index rows\n",
                    static_cast<unsigned long long>(total), static_cast<long long>(app.count("SELECT COUNT(*) FROM live_channels")),
                    static_cast<long long>(app.count("SELECT COUNT(*) FROM vod_movies")),
                    static_cast<long long>(app.count("SELECT COUNT(*) FROM vod_series")),
                    static_cast<unsigned long long>(indexed));
    }

    // 2. The write limit: same rows, schema, statements and batch size.
    double direct_s = 0, direct_index_s = 0;
    {
        fake::TestApp app;
        // The shown code never contacts this address; the playlist row only has to exist for the
        // writes.
        app.add_playlist("P", "xtream", "http://127.0.0.1:1", "user", "pass");
        AppState& state = app.state();
        const std::string pid = "P";
        std::unordered_map<std::string, std::string> groups;
        // Ids "1" to "50" match the 50 generated categories. Only "50" gets an adult name, which
        // is_adult_name can flag.
        for (int i = 1; i <= 50; ++i) groups[std::to_string(i)] = i == 50 ? "Adult 18+" : "Group " + std::to_string(i);
        // An empty list, passed for both lists that clean_channel_name takes.
        std::vector<std::string> none;
        // Items are made before the clock starts: this run measures writing only.
        const auto lives = make_items(n_live, &live_item);
        const auto films = make_items(n_films, &movie_item);
        const auto series = make_items(n_series, &series_item);
        const auto t0 = Clock::now();
        std::int64_t run;
        {
            auto conn = state.db->lock();
            // The run number opened here tags every id written below. end_import_marks closes it
            // after all three tables.
            run = begin_import_marks(*conn);
        }
        write_direct<XtreamLiveItem>(
            *state.db,
            "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, logo, category_id, group_name, "
            "epg_channel_id, tv_archive, tv_archive_duration, is_adult, channel_number, seq, extra_json, container_ext) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,NULL,'ts') ON CONFLICT(id) DO UPDATE SET "
            "name=excluded.name, name_folded=excluded.name_folded, logo=excluded.logo, category_id=excluded.category_id, "
            "group_name=excluded.group_name, epg_channel_id=excluded.epg_channel_id, tv_archive=excluded.tv_archive, "
            "tv_archive_duration=excluded.tv_archive_duration, is_adult=excluded.is_adult, "
            "channel_number=excluded.channel_number, seq=excluded.seq, extra_json=NULL",
            run, lives, [&](Statement& s, const XtreamLiveItem& item, std::int64_t seq) {
                // Builds the row id from the playlist and stream: stream "123" of playlist "P"
                // gives "P::123".
                const std::string id = pid + "::" + item.stream_id;
                const std::string name = clean_channel_name(item.name, none, none);
                std::optional<std::string> group;
                // category_id is dereferenced, so every generated live item must carry one. An
                // unknown id leaves group empty and the row not adult.
                if (auto it = groups.find(*item.category_id); it != groups.end()) group = it->second;
                s.bind(1, id).bind(2, pid).bind(3, item.stream_id).bind(4, name).bind(5, fold_name(name));
                s.bind(6, item.stream_icon).bind(7, item.category_id).bind(8, group).bind(9, item.epg_channel_id);
                s.bind(10, item.tv_archive).bind(11, item.tv_archive_duration);
                s.bind(12, group && is_adult_name(*group) ? 1 : 0).bind(13, item.num).bind(14, seq);
                return id;
            });
        write_direct<XtreamMovieItem>(
            *state.db,
            "INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, category_id, poster, rating, year, "
            "added, container_ext, plot, genre, tmdb_id, is_adult, seq) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16) ON CONFLICT(id) DO UPDATE SET "
            "name=excluded.name, name_folded=excluded.name_folded, category_id=excluded.category_id, "
            "poster=excluded.poster, rating=excluded.rating, year=excluded.year, added=excluded.added, "
            "container_ext=excluded.container_ext, plot=COALESCE(excluded.plot, plot), genre=excluded.genre, "
            "tmdb_id=excluded.tmdb_id, is_adult=excluded.is_adult, seq=excluded.seq",
            run, films, [&](Statement& s, const XtreamMovieItem& item, std::int64_t seq) {
                const std::string id = pid + "::" + item.stream_id;
                s.bind(1, id).bind(2, pid).bind(3, item.stream_id).bind(4, item.name).bind(5, fold_name(item.name));
                // The rating is dereferenced, so generated films must always have one.
                s.bind(6, item.category_id).bind(7, item.poster).bind(8, *item.rating).bind(9, item.year);
                s.bind(10, item.added).bind(11, item.container_extension).bind(12, item.plot).bind(13, item.genre);
                // Films and series treat category "50" as adult directly, without checking a group
                // name.
                s.bind(14, item.tmdb_id).bind(15, *item.category_id == "50" ? 1 : 0).bind(16, seq);
                return id;
            });
        write_direct<XtreamSeriesItem>(
            *state.db,
            "INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, category_id, cover, backdrop, rating, "
            "year, plot, genre, cast, director, last_modified, tmdb_id, is_adult, seq) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18) ON CONFLICT(id) DO UPDATE SET "
            "name=excluded.name, name_folded=excluded.name_folded, category_id=excluded.category_id, "
            "cover=excluded.cover, backdrop=excluded.backdrop, rating=excluded.rating, year=excluded.year, "
            "plot=excluded.plot, genre=excluded.genre, cast=excluded.cast, director=excluded.director, "
            "last_modified=excluded.last_modified, tmdb_id=excluded.tmdb_id, is_adult=excluded.is_adult, seq=excluded.seq",
            run, series, [&](Statement& s, const XtreamSeriesItem& item, std::int64_t seq) {
                const std::string id = pid + "::" + item.series_id;
                s.bind(1, id).bind(2, pid).bind(3, item.series_id).bind(4, item.name).bind(5, fold_name(item.name));
                s.bind(6, item.category_id).bind(7, item.cover).bind(8, item.backdrop).bind(9, *item.rating);
                s.bind(10, item.year).bind(11, item.plot).bind(12, item.genre).bind(13, item.cast);
                s.bind(14, item.director).bind(15, item.last_modified).bind(16, item.tmdb_id);
                s.bind(17, *item.category_id == "50" ? 1 : 0).bind(18, seq);
                return id;
            });
        {
            auto conn = state.db->lock();
            // Closing the run before the clock stops puts its cost into direct_s.
            end_import_marks(*conn, run);
        }
        direct_s = seconds_since(t0);
        const auto t1 = Clock::now();
        // Timed on its own, like the import's rebuild, so the two runs compare part by part.
        rebuild_index(state, pid);
        direct_index_s = seconds_since(t1);
    }

    const double import_total = import_s + import_index_s;
    const double direct_total = direct_s + direct_index_s;
    // Rows per second use the total with the index included: 270000 rows in 9 s gives 30000
    // rows/s.
    std::printf("import from the fake panel: %.2f s + index %.2f s = %.2f s (%.0f rows/s)\n", import_s, import_index_s,
                import_total, total / import_total);
    std::printf("write limit (no network, no parsing): %.2f s + index %.2f s = %.2f s (%.0f rows/s)\n", direct_s,
                direct_index_s, direct_total, total / direct_total);
    // For example, 12 s of import against 10 s of direct writing gives 1.20, within the 1.30 goal.
    std::printf("ratio import / write limit: %.2f (goal <= 1.30)\n", import_total / direct_total);
    // Kibibytes over 1024 give megabytes: 204800 KiB prints as 200.0 MB.
    std::printf("peak memory during the import: %.1f MB (process start %.1f MB; goal < 200 MB)\n",
                rss_import / 1024.0, rss_start / 1024.0);
    std::printf("longest wait for the database lock while importing: %.1f ms\n", longest_lock_ms);
    return 0;
}
