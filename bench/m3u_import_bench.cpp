// M3U import benchmark: a generated list of 250,000 entries (about 60 MB)
// imported from the fake M3U host into a fresh database, search index
// included; beside it, the write limit of the same rows into the same schema
// with no download and no parsing. Prints entries per second and peak memory.
//
//   m3u_import_bench [entries]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_memory.h"
#include "core/app_state.h"
#include "core/db.h"
#include "core/events.h"
#include "core/http.h"
#include "core/log.h"
#include "core/pacing.h"
#include "fakes/fake_m3u.h"
#include "providers/m3u/m3u.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"
#include "catalogue/playlist.h"
#include "core/progress.h"
#include "sync/sync.h"

namespace fs = std::filesystem;
using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

using bench::reset_peak;
using bench::status_kib;

// Creates a data directory with a settings store backed by in-memory credentials, a database, a
// playback beat and an event hub, and inserts the playlist row 'bench' that every later step
// refers to.
std::shared_ptr<AppState> make_state(const fs::path& data) {
    fs::create_directories(data);
    auto state = std::make_shared<AppState>();
    state->data_dir = data;
    state->settings = std::make_shared<SettingsStore>(data / "settings.json", default_settings(), make_memory_credential_store());
    state->db = open_database(data / "korvalink.sqlite");
    state->playback = std::make_shared<PlaybackBeat>();
    state->events = std::make_shared<EventHub>();
    auto conn = state->db->lock();
    // No m3u_url is set here; only the import database gets one, later in main.
    conn->exec("INSERT INTO playlists(id, name, kind, added_at, prefs_json) VALUES('bench', 'Bench', 'm3u', 0, '{}')");
    return state;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Rebuilds the search index of playlist "bench" through a pacer that reports on the state's event
// hub and watches its playback beat.
SearchIndexResult rebuild_index(AppState& state) {
    auto pacer = import_pacer_new(progress_step("bench", "index", "", 0, 0), state.events, state.playback);
    return rebuild_search_index(pacer, "bench", *state.db);
}

// Every row of one table of one database, as bound values.
struct TableCopy {
    // Built from the column names of the first row read, so it stays empty when the table has no
    // rows.
    std::string insert;
    // Each cell as text, or nullopt for NULL.
    std::vector<std::vector<std::optional<std::string>>> rows;
    // Per-cell flag telling whether the value read was an integer, so that bind_row binds it back
    // as an integer and not as text.
    std::vector<std::vector<bool>> is_int;
};

// Column names are double-quoted, and the parameters are numbered, for example three columns give
// "?1,?2,?3".
TableCopy read_table(Connection& conn, const std::string& table) {
    TableCopy t;
    auto st = conn.prepare("SELECT * FROM " + table);
    std::string cols, params;
    bool first = true;
    while (st.step()) {
        if (first) {
            for (int i = 0; i < st.column_count(); ++i) {
                cols += (i ? ", " : "") + std::string("\"") + st.column_name(i) + "\"";
                params += (i ? ",?" : "?") + std::to_string(i + 1);
            }
            t.insert = "INSERT INTO " + table + "(" + cols + ") VALUES(" + params + ")";
            first = false;
        }
        std::vector<std::optional<std::string>> row;
        std::vector<bool> ints;
        for (int i = 0; i < st.column_count(); ++i) {
            row.push_back(st.opt_text(i));
            // The type is taken per cell and not per column, since SQLite stores a type with each
            // value.
            ints.push_back(st.column_type(i) == ColumnType::Integer);
        }
        t.rows.push_back(std::move(row));
        t.is_int.push_back(std::move(ints));
    }
    return t;
}

// Declared here because write_table uses it before its definition further down.
void bind_row(Statement& st, const TableCopy& t, std::size_t r);

void write_table(DbHandle& db, const TableCopy& t) {
    // 2,000 rows per transaction; the lock is taken per chunk, so it is released between chunks.
    for (std::size_t start = 0; start < t.rows.size(); start += 2000) {
        auto conn = db.lock();
        Transaction tx(*conn);
        auto st = conn->cached(t.insert);
        for (std::size_t r = start; r < std::min(t.rows.size(), start + 2000); ++r) {
            bind_row(st, t, r);
            st.run();
            st.reset();
        }
        tx.commit();
    }
}

// The same rows in the order the import writes them: entry by entry in list
// order (an episode's series row first), 2000 entries per transaction.
struct RowRef {
    const TableCopy* table;
    std::size_t row;
};

// Regenerates each entry of the fake list, finds the row its id points to ("bench::" plus the
// digest of its address), and puts the series row in front of the first episode of each series.
std::vector<RowRef> list_order(const std::vector<TableCopy>& tables, std::uint64_t entries) {
    // tables: live_channels, vod_movies, vod_series, vod_episodes (id first, series_id second for episodes)
    std::unordered_map<std::string, RowRef> by_id;
    // Series are not list entries, so tables[2] is left out here and reached through series_row.
    for (const auto* t : {&tables[0], &tables[1], &tables[3]}) {
        for (std::size_t r = 0; r < t->rows.size(); ++r) by_id[*t->rows[r][0]] = {t, r};
    }
    std::unordered_map<std::string, std::size_t> series_row;
    for (std::size_t r = 0; r < tables[2].rows.size(); ++r) series_row[*tables[2].rows[r][0]] = r;
    std::unordered_set<std::string> series_done;
    std::vector<RowRef> order;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::string block = fake::generated_m3u_entry(i);
        const auto nl = block.find('\n');
        // The address is the rest of the block after its first line, less the block's last
        // character.
        const std::string address = block.substr(nl + 1, block.size() - nl - 2);
        auto it = by_id.find("bench::" + m3u_digest_key(address));
        // Entries that have no row among these tables add nothing to the order.
        if (it == by_id.end()) continue;
        if (it->second.table == &tables[3]) {
            const std::string sid = *tables[3].rows[it->second.row][1];
            // insert reports true only the first time a series id is seen, so each series row is
            // added once.
            if (series_done.insert(sid).second) order.push_back({&tables[2], series_row.at(sid)});
        }
        order.push_back(it->second);
    }
    return order;
}

// NULL is bound as null and integer cells are parsed back with std::stoll; every other value, real
// numbers included, is bound as text.
void bind_row(Statement& st, const TableCopy& t, std::size_t r) {
    for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
        const auto& v = t.rows[r][c];
        const int idx = static_cast<int>(c + 1);
        if (!v) {
            st.bind(idx, nullptr);
        } else if (t.is_int[r][c]) {
            st.bind(idx, static_cast<std::int64_t>(std::stoll(*v)));
        } else {
            st.bind(idx, *v);
        }
    }
}

// Rows from different tables are mixed within a transaction, so the cached statement is looked up
// again for each row.
void write_in_list_order(DbHandle& db, const std::vector<RowRef>& order) {
    for (std::size_t start = 0; start < order.size(); start += 2000) {
        auto conn = db.lock();
        Transaction tx(*conn);
        for (std::size_t k = start; k < std::min(order.size(), start + 2000); ++k) {
            auto st = conn->cached(order[k].table->insert);
            bind_row(st, *order[k].table, order[k].row);
            st.run();
        }
        tx.commit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t entries = argc > 1 ? std::stoull(argv[1]) : 250'000;
    const fs::path root = fs::temp_directory_path() / ("orvane-m3u-bench-" + std::to_string(::getpid()));
    // The list size is summed from the same generator the fake host serves, header included.
    std::uint64_t list_bytes = fake::generated_m3u_header().size();
    for (std::uint64_t i = 0; i < entries; ++i) list_bytes += fake::generated_m3u_entry(i).size();

    fake::FakeServer server(std::chrono::seconds(3600));
    // The host serves the generated list of the given number of entries at /big.m3u.
    fake::M3uHost(server).generated("/big.m3u", entries);

    // 1. The whole import: download, copy, parse, write, sweep, search index.
    auto state = make_state(root / "import");
    state->http = HttpClient();
    {
        auto conn = state->db->lock();
        // The URL is set before load_playlist, so the loaded playlist carries it.
        auto st = conn->prepare("UPDATE playlists SET m3u_url=?1 WHERE id='bench'");
        st.bind(1, server.url("/big.m3u")).run();
    }
    const Playlist playlist = load_playlist(*state->db, "bench");
    Clock::time_point parse_started;
    // Records when a "parse" stage event arrives; each such event overwrites the time, so the last
    // one counts. Download time is measured from t0 to that moment.
    state->events->subscribe([&](const std::string&, const Json& p) {
        if (p.value("stage", "") == "parse") parse_started = Clock::now();
    });
    // The peak is reset so that VmHWM afterwards reflects only the import and the index.
    reset_peak();
    const long rss_before = status_kib("VmRSS:");
    auto t0 = Clock::now();
    import_m3u_playlist(*state, playlist, false);
    const double import_write = seconds_since(t0);
    auto t1 = Clock::now();
    auto indexed = rebuild_index(*state);
    const double import_index = seconds_since(t1);
    const double import_total = seconds_since(t0);
    // VmHWM is the peak resident size in KiB since the reset.
    const long peak = status_kib("VmHWM:");

    // 2. The write limit: the same rows, read back, into a fresh database of
    // the same schema, then the same index. First in the import's own order
    // (list order, 2000 entries per transaction), then table by table.
    std::vector<TableCopy> tables;
    {
        // The fixed order matters: list_order uses indices 0 to 3, and main writes indices 4 and
        // up table by table.
        auto conn = state->db->lock();
        for (const char* t : {"live_channels", "vod_movies", "vod_series", "vod_episodes", "live_categories",
                              "vod_categories", "epg_sources"}) {
            tables.push_back(read_table(*conn, t));
        }
    }
    // The write order is built before the timer starts, so it is not part of the limit.
    const auto order = list_order(tables, entries);
    auto limit_state = make_state(root / "limit");
    auto t2 = Clock::now();
    write_in_list_order(*limit_state->db, order);
    // Categories and guide sources are not list entries, so they follow the list-ordered rows
    // table by table.
    for (std::size_t k = 4; k < tables.size(); ++k) write_table(*limit_state->db, tables[k]);
    const double limit_write = seconds_since(t2);
    auto t3 = Clock::now();
    rebuild_index(*limit_state);
    const double limit_index = seconds_since(t3);
    const double limit_total = seconds_since(t2);

    // A third database gets all seven tables one after another, for comparison with the list
    // order.
    auto grouped_state = make_state(root / "grouped");
    auto t4 = Clock::now();
    for (const auto& t : tables) write_table(*grouped_state->db, t);
    rebuild_index(*grouped_state);
    const double grouped_total = seconds_since(t4);

    std::uint64_t rows = 0;
    for (const auto& t : tables) rows += t.rows.size();
    const double mb = static_cast<double>(list_bytes) / 1e6;
    std::printf("list: %llu entries, %.1f MB, %llu rows written, %llu indexed\n",
                static_cast<unsigned long long>(entries), mb, static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(indexed.rows));
    // The parse and writes figure is the import time minus the download, both measured from t0.
    std::printf("import:      %.2f s (download %.2f s, parse and writes %.2f s, index %.2f s)  %.0f entries/s\n",
                import_total, std::chrono::duration<double>(parse_started - t0).count(),
                import_write - std::chrono::duration<double>(parse_started - t0).count(), import_index,
                static_cast<double>(entries) / import_total);
    std::printf("write limit: %.2f s (writes %.2f s + index %.2f s)  %.0f entries/s\n", limit_total, limit_write,
                limit_index, static_cast<double>(entries) / limit_total);
    std::printf("ratio import / limit: %.2f (goal <= 1.3)\n", import_total / limit_total);
    std::printf("same rows table by table: %.2f s (import / that: %.2f)\n", grouped_total, import_total / grouped_total);
    // KiB × 1024 / list bytes gives the peak as a multiple of the list, for example a 150 MB peak
    // on a 60 MB list gives 2.50.
    std::printf("peak memory during the import: %.1f MB (RSS before %.1f MB); %.2f x the list (goal < 3)\n",
                static_cast<double>(peak) / 1024.0, static_cast<double>(rss_before) / 1024.0,
                static_cast<double>(peak) * 1024.0 / static_cast<double>(list_bytes));
    // The error_code overload keeps a failed cleanup from throwing.
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
