// Latency of the catalogue commands the page calls most, on a large
// catalogue: 150,000 live channels in 300 categories, 100,000 films, 20,000
// series with 400,000 episodes, a 7-day guide mapped to 10,000 channels and
// 2,000 favourites and history rows; the search index holds 300,000 items.
// Each command is asked 40 times; p50 and p95 are printed with the limit,
// then the same commands while an import of another playlist runs (p99),
// and the query plan of every statement.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "catalogue/categories.h"
#include "catalogue/channel_query.h"
#include "catalogue/history.h"
#include "epg/epg.h"
#include "catalogue/fold_name.h"
#include "catalogue/global_search.h"
#include "catalogue/vod_query.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "jobs/jobs_state.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/runtime.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "fakes/test_app.h"

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

// Word pool for generated names; the 2- and 5-letter search cases ("fr", "franc") match names
// built from "France", so those searches return many hits.
const char* const kWords[] = {"France", "Sport", "Info", "Cinéma", "Kids", "Musique", "News", "Docu", "Max",
                              "Premium", "Action", "Comédie", "Drame", "Nature", "Histoire", "Auto", "Golf",
                              "Foot", "Tennis", "Rugby", "Arte", "Canal", "Ciné", "Planète", "Zen"};
// Element count taken from the array itself (25 words), so words can be added without touching the
// modulo below.
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// Two random words then the row number, e.g. "Sport Golf 42"; the number keeps names unique within
// a table, and because one generator is shared by every table, names depend on the order of the
// inserts in fill.
std::string name_of(std::mt19937& rng, std::int64_t i) {
    return std::string(kWords[rng() % kWordCount]) + " " + kWords[rng() % kWordCount] + " " + std::to_string(i);
}

// Builds the whole catalogue inside one transaction that commits only at the end; the fixed seed 7
// makes every generated catalogue identical, so kept and regenerated runs measure the same data.
void fill(Connection& conn) {
    std::mt19937 rng(7);
    Transaction tx(conn);
    const std::int64_t now = now_unix();
    // Every row below refers to this playlist id, which is also the "playlistId" every case asks
    // for.
    conn.exec("INSERT INTO playlists(id,name,kind,added_at) VALUES('big','Big','m3u',0)");
    {
        Statement s = conn.prepare("INSERT INTO live_categories(playlist_id,category_id,name,seq) VALUES('big',?1,?2,?3)");
        // The comma operator resets the statement before each bind-and-run; categories c0 to c299
        // match the channel category ids below.
        for (int c = 0; c < 300; ++c) s.reset(), s.bind(1, "c" + std::to_string(c)).bind(2, "Groupe " + std::to_string(c)).bind(3, c).run();
        // Film and series categories reuse the same ids v0 to v99 under each kind, so the kind
        // column is what separates them.
        Statement v = conn.prepare("INSERT INTO vod_categories(playlist_id,kind,category_id,name,seq) VALUES('big',?1,?2,?3,?4)");
        for (const char* kind : {"movie", "series"})
            for (int c = 0; c < 100; ++c)
                v.reset(), v.bind(1, kind).bind(2, "v" + std::to_string(c)).bind(3, "Catégorie " + std::to_string(c)).bind(4, c).run();
    }
    {
        Statement s = conn.prepare(
            "INSERT INTO live_channels(id,playlist_id,stream_id,name,name_folded,category_id,group_name,epg_channel_id,"
            "tv_archive,tv_archive_duration,is_adult,seq,logo) VALUES(?1,'big',?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
        // Channel i gets id "big::i", category c(i % 300), so each category holds 500 channels,
        // and seq i, which is the default order.
        for (std::int64_t i = 0; i < 150000; ++i) {
            const std::string name = name_of(rng, i);
            s.reset();
            s.bind(1, "big::" + std::to_string(i)).bind(2, std::to_string(i)).bind(3, name).bind(4, fold_name(name));
            s.bind(5, "c" + std::to_string(i % 300)).bind(6, "Groupe " + std::to_string(i % 300));
            // Only the first 10,000 channels carry a guide id g0 to g9999, the same ids the guide
            // mappings use below; the rest stay NULL.
            if (i < 10000) s.bind(7, "g" + std::to_string(i));
            else s.bind(7, nullptr);
            // Every tenth channel has archive on, and i % 300 == 299 marks as adult exactly the
            // 500 channels of category c299.
            s.bind(8, i % 10 == 0 ? 1 : 0).bind(9, 7).bind(10, i % 300 == 299 ? 1 : 0).bind(11, i);
            s.bind(12, "http://logo/" + std::to_string(i) + ".png");
            s.run();
        }
    }
    {
        Statement s = conn.prepare(
            "INSERT INTO vod_movies(id,playlist_id,stream_id,name,name_folded,category_id,poster,rating,year,added,"
            "container_ext,is_adult,seq) VALUES(?1,'big',?2,?3,?4,?5,?6,?7,?8,?9,'mkv',0,?10)");
        // 100,000 films, 1,000 per category v(i % 100).
        for (std::int64_t i = 0; i < 100000; ++i) {
            const std::string name = name_of(rng, i);
            s.reset();
            s.bind(1, "big::m" + std::to_string(i)).bind(2, std::to_string(i)).bind(3, name).bind(4, fold_name(name));
            s.bind(5, "v" + std::to_string(i % 100)).bind(6, "http://img/" + std::to_string(i) + ".jpg");
            // One film in seven (i % 7 == 0) has no rating; the rest get 0.0 to 9.9 in tenths,
            // which gives rating_desc NULLs to order.
            if (i % 7) s.bind(7, static_cast<double>(rng() % 100) / 10.0);
            else s.bind(7, nullptr);
            // Years 1950 to 2024 are stored as text; "added" falls in 1,600,000,000 to
            // 1,699,999,999.
            s.bind(8, std::to_string(1950 + rng() % 75)).bind(9, static_cast<std::int64_t>(1600000000 + rng() % 100000000));
            s.bind(10, i);
            s.run();
        }
    }
    {
        Statement s = conn.prepare(
            "INSERT INTO vod_series(id,playlist_id,series_id,name,name_folded,category_id,cover,rating,year,"
            "last_modified,is_adult,seq) VALUES(?1,'big',?2,?3,?4,?5,?6,?7,?8,?9,0,?10)");
        Statement e = conn.prepare(
            "INSERT INTO vod_episodes(id,series_id,playlist_id,episode_id,season,episode,title) "
            "VALUES(?1,?2,'big',?3,?4,?5,?6)");
        // 20,000 series with 20 episodes each gives the 400,000 episode rows.
        for (std::int64_t i = 0; i < 20000; ++i) {
            const std::string name = name_of(rng, i);
            const std::string id = "big::s" + std::to_string(i);
            s.reset();
            s.bind(1, id).bind(2, std::to_string(i)).bind(3, name).bind(4, fold_name(name));
            s.bind(5, "v" + std::to_string(i % 100)).bind(6, "http://img/s" + std::to_string(i) + ".jpg");
            s.bind(7, static_cast<double>(rng() % 100) / 10.0).bind(8, std::to_string(1980 + rng() % 45));
            s.bind(9, static_cast<std::int64_t>(1600000000 + rng() % 100000000)).bind(10, i);
            s.run();
            // Episode k of series i has id i*20 + k, season 1 + k/10 and number 1 + k%10; e.g.
            // i=3, k=12 gives id "big::72", season 2, episode 3, the same "big::<n>" form as
            // channel ids.
            for (int k = 0; k < 20; ++k) {
                const std::string ep = std::to_string(i * 20 + k);
                e.reset();
                e.bind(1, "big::" + ep).bind(2, id).bind(3, ep).bind(4, 1 + k / 10).bind(5, 1 + k % 10);
                e.bind(6, "Épisode " + std::to_string(1 + k % 10)).run();
            }
        }
    }
    // A week of hourly programmes for 10,000 guide channels, from a day ago.
    conn.exec("INSERT INTO epg_sources(id,playlist_id,name) VALUES('big:xml','big','Guide')");
    {
        Statement p = conn.prepare(
            "INSERT INTO epg_programs(source_id,channel_id,start,stop,title,description) VALUES('big:xml',?1,?2,?3,?4,?5)");
        Statement m = conn.prepare(
            "INSERT INTO epg_mappings(live_channel_id,source_id,epg_channel_id) VALUES(?1,'big:xml',?2)");
        // Start of the current hour minus one day: now = 1,700,003,700 gives now % 3600 = 900 and
        // from = 1,699,916,400, so the week covers one past day, six ahead, and one programme
        // always spans now.
        const std::int64_t from = now - now % 3600 - 86400;
        // Maps channel big::c to guide id gc for c below 10,000, matching the epg_channel_id
        // values written above.
        for (int c = 0; c < 10000; ++c) {
            const std::string g = "g" + std::to_string(c);
            m.reset(), m.bind(1, "big::" + std::to_string(c)).bind(2, g).run();
            // 168 hourly slots per channel, 1,680,000 programme rows in all.
            for (int h = 0; h < 7 * 24; ++h) {
                p.reset();
                p.bind(1, g).bind(2, from + h * 3600).bind(3, from + (h + 1) * 3600);
                p.bind(4, "Programme " + std::to_string(h)).bind(5, "Un programme de la semaine").run();
            }
        }
    }
    {
        Statement f = conn.prepare(
            "INSERT INTO favorites(profile_id,item_id,kind,playlist_id,added_at,sort_order) VALUES('main',?1,?2,'big',?3,?4)");
        Statement h = conn.prepare(
            "INSERT INTO history(profile_id,item_id,kind,playlist_id,watched_at,position_secs,duration_secs) "
            "VALUES('main',?1,?2,'big',?3,?4,?5)");
        // Even rows favour channel big::(i*73), at most big::145854; odd rows favour film
        // big::m(i*41), at most big::m81959, so every favourite points at an existing row.
        for (int i = 0; i < 2000; ++i) {
            const bool live = i % 2 == 0;
            const std::string item = live ? "big::" + std::to_string(i * 73) : "big::m" + std::to_string(i * 41);
            f.reset(), f.bind(1, item).bind(2, live ? "live" : "movie").bind(3, now - i).bind(4, i).run();
            // History cycles by i % 3 over a channel (i*61), a film (i*47) and an episode id
            // (i*11), each one below its table's row count, watched a minute apart at 100 of 1,000
            // seconds.
            const std::string seen = i % 3 == 0 ? "big::" + std::to_string(i * 61)
                                   : i % 3 == 1 ? "big::m" + std::to_string(i * 47)
                                                : "big::" + std::to_string(i * 11);  // episode ids
            const char* kind = i % 3 == 0 ? "live" : i % 3 == 1 ? "movie" : "episode";
            h.reset(), h.bind(1, seen).bind(2, kind).bind(3, now - i * 60).bind(4, 100.0).bind(5, 1000.0).run();
        }
    }
    // The index: every channel, film and series, and 30,000 more names.
    conn.exec("INSERT INTO search_index(item_id,kind,playlist_id,name,extra) "
              "SELECT id,'live',playlist_id,name,group_name FROM live_channels");
    // Films and series put their year in "extra" where channels put their group name.
    conn.exec("INSERT INTO search_index(item_id,kind,playlist_id,name,extra) "
              "SELECT id,'movie',playlist_id,name,year FROM vod_movies");
    conn.exec("INSERT INTO search_index(item_id,kind,playlist_id,name,extra) "
              "SELECT id,'series',playlist_id,name,year FROM vod_series");
    // 30,000 extra entries copied from the first channels under playlist "x" with " bis" added,
    // bringing the index to 150,000 + 100,000 + 20,000 + 30,000 = 300,000 rows.
    conn.exec("INSERT INTO search_index(item_id,kind,playlist_id,name,extra) "
              "SELECT 'x::'||id,'live','x',name||' bis',group_name FROM live_channels WHERE seq<30000");
    tx.commit();
}

// One benchmarked request; the label is also what ORVANE_BENCH_ONLY and the hidden-ids setup match
// on, and limit_ms is the p95 budget.
struct Case {
    std::string label;
    std::string command;
    Json args;
    double limit_ms;
};

// Takes the vector by value so sorting leaves the caller's samples in order; the index is floor(p
// × n) capped at n - 1, e.g. 40 samples give index 38 for p95, 20 for p50, and p = 1.0 yields the
// largest value.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Prints the SQL, then the detail text of each EXPLAIN QUERY PLAN row (its fourth column); every
// parameter is bound as text, so numbers are passed as strings such as "0".
void print_plan(Connection& conn, const std::string& label, const std::string& sql, const std::vector<std::string>& params) {
    std::printf("-- %s\n%s\n", label.c_str(), sql.c_str());
    Statement s = conn.prepare("EXPLAIN QUERY PLAN " + sql);
    for (std::size_t i = 0; i < params.size(); ++i) s.bind(static_cast<int>(i + 1), params[i]);
    while (s.step()) std::printf("   %s\n", s.text(3).c_str());
}

// Copies a catalogue kept by an earlier run into the app's database.
bool restore(Connection& conn, const std::string& path) {
    sqlite3* kept = nullptr;
    // The kept file is opened read-only; sqlite3_open_v2 can still allocate a handle when it
    // fails, which the close releases.
    if (sqlite3_open_v2(path.c_str(), &kept, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(kept);
        return false;
    }
    // The backup API replaces the app's main database with the kept one; step -1 copies every page
    // in one call, and only SQLITE_DONE counts as success.
    sqlite3_backup* copy = sqlite3_backup_init(conn.raw(), "main", kept, "main");
    const bool ok = copy && sqlite3_backup_step(copy, -1) == SQLITE_DONE;
    sqlite3_backup_finish(copy);
    sqlite3_close(kept);
    return ok;
}

}  // namespace

// ORVANE_BENCH_DB=<file> keeps the generated catalogue there and reuses it on
// the next run (writing it takes about a minute); ORVANE_BENCH_ONLY=<text>
// runs only the cases whose label holds that text, and skips the import;
// ORVANE_BENCH_RUNS=<n> asks each command n times instead of 40.
int main() {
    fake::TestApp app;
    app.state().runtime = std::make_shared<Runtime>(4, 2);
    const char* kept = std::getenv("ORVANE_BENCH_DB");
    const char* only = std::getenv("ORVANE_BENCH_ONLY");
    // atoi gives 0 for text that is not a number, and max(1, ...) turns that or a negative count
    // into a single run.
    const int runs = std::getenv("ORVANE_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("ORVANE_BENCH_RUNS"))) : 40;
    const auto t0 = Clock::now();
    {
        auto db = app.state().db->lock();
        // Falls back to generating when no path is set, the file is missing or the copy fails, so
        // a bad kept file only costs a regeneration.
        if (kept && std::filesystem::exists(kept) && restore(*db, kept)) {
            // Empties the write-ahead log after the copy, so the measured queries start from a
            // checkpointed database.
            db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
            std::printf("catalogue read from %s in %.1f s\n", kept,
                        std::chrono::duration<double>(Clock::now() - t0).count());
        } else {
            fill(*db);
            std::printf("catalogue written in %.1f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
            // Writes a compact copy for the next run, only after a fresh fill; the braces end the
            // database lock before any command is dispatched.
            if (kept) db->prepare("VACUUM INTO ?1").bind(1, std::string_view(kept)).run();
        }
    }

    CommandRegistry registry;
    register_commands(registry);
    CommandDispatcher dispatcher(registry, app.shared_state());
    // Turns the callback-style dispatch into a blocking call: the callback fills the promise and
    // get() waits, so each timing spans the whole round trip, and the promise captured by
    // reference outlives the callback because get() returns only after it ran.
    auto call = [&](const std::string& name, const Json& args) {
        std::promise<std::pair<bool, Json>> done;
        auto result = done.get_future();
        dispatcher.dispatch(name, args, [&done](bool ok, Json value) { done.set_value({ok, std::move(value)}); });
        return result.get();
    };

    std::vector<std::string> hidden;
    // 1,000 ids big::0, big::97, up to big::96903, all existing channels, stored as the hidden
    // list only around the case that names them.
    for (int i = 0; i < 1000; ++i) hidden.push_back("big::" + std::to_string(i * 97));
    // Wraps a channel query as {"q": {..., "playlistId": "big"}}, the argument shape
    // get_live_channels receives.
    auto live = [](Json q) {
        q["playlistId"] = "big";
        return Json{{"q", q}};
    };
    // Limits are p95 budgets in milliseconds; "1,000 hidden ids" sends the default query, and only
    // the kv row written by with_hidden sets it apart.
    std::vector<Case> cases = {
        {"live: default order", "get_live_channels", live(Json::object()), 20},
        {"live: default order, no guide", "get_live_channels", live({{"withEpg", false}}), 20},
        {"live: a category", "get_live_channels", live({{"categoryId", "c17"}}), 20},
        {"live: favourites", "get_live_channels", live({{"favorites", true}}), 20},
        {"live: recent", "get_live_channels", live({{"recent", true}}), 20},
        {"live: name_asc", "get_live_channels", live({{"sort", "name_asc"}}), 20},
        {"live: name_desc", "get_live_channels", live({{"sort", "name_desc"}}), 20},
        {"live: 2-letter search", "get_live_channels", live({{"search", "fr"}}), 20},
        {"live: offset 145,000", "get_live_channels", live({{"offset", 145000}}), 20},
        {"live: 1,000 hidden ids", "get_live_channels", live(Json::object()), 20},
        {"live: 5,000 with guide", "get_live_channels", live({{"limit", 5000}}), 150},
        {"live categories", "get_live_categories", {{"playlistId", "big"}}, 20},
        {"film categories", "get_vod_categories", {{"playlistId", "big"}, {"kind", "movie"}}, 20},
        {"series categories", "get_vod_categories", {{"playlistId", "big"}, {"kind", "series"}}, 20},
        {"continue_watching", "continue_watching", Json::object(), 10},
        {"search: 2 letters", "global_search", {{"query", "fr"}, {"limit", 100}}, 50},
        {"search: 5 letters", "global_search", {{"query", "franc"}, {"limit", 100}}, 50},
    };
    // Every sort is measured for films and series alike, 12 cases.
    for (const char* sort : {"added_desc", "name_asc", "name_desc", "year_desc", "added_asc", "rating_desc"}) {
        cases.push_back({std::string("films: ") + sort, "get_movies", Json{{"q", {{"playlistId", "big"}, {"sort", sort}}}}, 20});
        cases.push_back({std::string("series: ") + sort, "get_series_list", Json{{"q", {{"playlistId", "big"}, {"sort", sort}}}}, 20});
    }
    cases.push_back({"films: a category", "get_movies", Json{{"q", {{"playlistId", "big"}, {"categoryId", "v3"}}}}, 20});
    cases.push_back({"films: a search", "get_movies", Json{{"q", {{"playlistId", "big"}, {"search", "fr"}}}}, 20});

    // Does nothing for other cases; "on" stores the id list as JSON under hidden_channels:big and
    // "off" deletes it, so no other case runs with channels hidden, and its lock is released
    // before the command runs.
    auto with_hidden = [&](const Case& c, bool on) {
        if (c.label != "live: 1,000 hidden ids") return;
        auto db = app.state().db->lock();
        db->exec(on ? "INSERT OR REPLACE INTO kv(key,value) VALUES('hidden_channels:big','" + Json(hidden).dump() + "')"
                    : std::string("DELETE FROM kv WHERE key='hidden_channels:big'"));
    };

    bool all_ok = true;
    std::printf("\n%-34s %9s %9s %9s\n", "command", "p50 ms", "p95 ms", "limit");
    if (only) {
        // Keeps cases whose label contains the text, e.g. "films" keeps the eight film cases but
        // not "film categories".
        std::erase_if(cases, [&](const Case& c) { return c.label.find(only) == std::string::npos; });
    }
    // Each case runs `runs` times; the first failed answer ends the program with 1 before any
    // percentile is printed.
    for (const auto& c : cases) {
        with_hidden(c, true);
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            auto [ok, value] = call(c.command, c.args);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!ok) {
                std::printf("%s failed: %s\n", c.label.c_str(), value.dump().c_str());
                return 1;
            }
        }
        with_hidden(c, false);
        const double p95 = percentile(ms, 0.95);
        // A case passes only if its p95 is strictly below its limit; one slow case makes the exit
        // code 1.
        all_ok = all_ok && p95 < c.limit_ms;
        std::printf("%-34s %9.2f %9.2f %9.0f %s\n", c.label.c_str(), percentile(ms, 0.5), p95, c.limit_ms,
                    p95 < c.limit_ms ? "OK" : "TOO SLOW");
    }

    // The same commands while another playlist imports.
    if (only) return all_ok ? 0 : 1;
    fake::FakeServer server(std::chrono::seconds(900));
    fake::XtreamPanel panel(server);
    panel.set_json("get_live_categories", fake::generated_categories(20));
    panel.set_json("get_vod_categories", fake::generated_categories(20));
    panel.set_json("get_series_categories", fake::generated_categories(20));
    panel.set_generated("get_live_streams", 100000);
    panel.set_generated("get_vod_streams", 30000);
    panel.set_generated("get_series", 20000);
    // The import of this second playlist continues in the background after add_playlist answers;
    // the loop below runs for as long as its id stays in the refreshing set.
    auto [added_ok, added] = call("add_playlist", Json{{"req", Json{{"name", "Import"}, {"kind", "xtream"},
                                                                   {"serverUrl", server.url("")}, {"username", "user"},
                                                                   {"password", "pass"}}}});
    if (!added_ok) {
        std::printf("add_playlist failed: %s\n", added.dump().c_str());
        return 1;
    }
    const std::string import_id = added["id"];
    // The 100 ms goal is for the commands whose own goal is 50 ms at most;
    // the 5,000-channel page (150 ms on its own) is reported apart.
    std::vector<double> during, during_large;
    double worst = 0;
    std::string worst_label;
    // Each pass sends every case once; the check after each request stops the measuring as soon as
    // the import ends, so no request after it is counted.
    while (jobs_state(app.state()).refreshing.contains(import_id)) {
        for (const auto& c : cases) {
            // Skipped because the hidden list was removed after that case, so here it would repeat
            // the default query.
            if (c.label == "live: 1,000 hidden ids") continue;
            const auto start = Clock::now();
            // Answers are not checked here; only their latency counts.
            call(c.command, c.args);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // Only the 5,000-channel case has a limit above 50 ms (150), so during_large holds
            // just its samples and "worst" ranks the other cases only.
            if (c.limit_ms > 50) {
                during_large.push_back(ms);
            } else {
                during.push_back(ms);
                if (ms > worst) worst = ms, worst_label = c.label;
            }
            if (!jobs_state(app.state()).refreshing.contains(import_id)) break;
        }
    }
    if (!during.empty()) {
        // With 500 requests the p99 is the sample at index 495 in sorted order.
        const double p99 = percentile(during, 0.99);
        all_ok = all_ok && p99 < 100;
        std::printf("\nduring an import of another playlist: %zu requests, p50 %.2f ms, p99 %.2f ms (limit 100) %s, "
                    "worst %.1f ms (%s)\n",
                    during.size(), percentile(during, 0.5), p99, p99 < 100 ? "OK" : "TOO SLOW", worst,
                    worst_label.c_str());
    }
    if (!during_large.empty())
        std::printf("live: 5,000 with guide during the import: %zu requests, p50 %.2f ms, worst %.2f ms\n",
                    during_large.size(), percentile(during_large, 0.5), percentile(during_large, 1.0));
    // No command is dispatched after this; the plans below lock the database directly.
    app.state().runtime->shutdown();

    // The plans of the statements behind these commands.
    std::printf("\nquery plans\n");
    {
        auto db = app.state().db->lock();
        const Viewer viewer;
        for (const auto& c : cases) {
            if (c.command != "get_live_channels") continue;
            // Rebuilds from the same arguments the SQL the command runs, so the plans shown match
            // the statements timed above.
            const ChannelQuery q = channel_query_from_value(c.args.at("q"));
            const ChannelSql sql = live_channel_sql(*db, viewer, q, {});
            print_plan(*db, c.label + " (count)", sql.count, sql.params);
            print_plan(*db, c.label + " (page)", sql.page_ids, sql.params);
        }
        for (const auto& c : cases) {
            if (c.command != "get_movies" && c.command != "get_series_list") continue;
            const VodQuery q = vod_query_from_value(c.args.at("q"));
            const VodSql sql = vod_page_sql(viewer, c.command == "get_movies" ? VodKind::Movie : VodKind::Series, q,
                                            std::nullopt);
            print_plan(*db, c.label + " (count)", sql.count, sql.params);
            print_plan(*db, c.label + " (page)", sql.page, sql.params);
        }
        // Plans of statements without a case of their own, with sample parameters bound as text.
        print_plan(*db, "live categories", kLiveCategoriesSql, {"big", "0", "0"});
        print_plan(*db, "film categories", vod_categories_sql("movie"), {"big", "movie", "0"});
        print_plan(*db, "continue watching", kContinueWatchingSql, {"", "0", "50", "main"});
        print_plan(*db, "now and next", kNowNextSql, {"big::5", "0"});
        print_plan(*db, "global search (ranked)", kSearchRanksSql, {"\"fr\"*", "big", "100"});
        print_plan(*db, "global search (hit)", kSearchHitSql, {"1"});
    }
    // Non-zero if any case or the import-time p99 went over its limit.
    return all_ok ? 0 : 1;
}
