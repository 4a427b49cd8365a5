// Guide queries benchmark: a guide of 10,000 channels x 7 days (about 2.5
// million programmes) mapped to a playlist, then the page's grid cycle
// (5,000 channels in chunks of 150, a 7-hour window), the guide search with a
// common and a rare word, and the automatic mapping of 50,000 live channels
// against 3 sources of 10,000 guide channels with the fuzzy pass.
//
//   guide_queries_bench [channels] [days]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/fold_name.h"
#include "core/clock.h"
#include "core/db.h"
#include "epg/epg.h"

namespace fs = std::filesystem;
using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void plan(Connection& conn, const std::string& label, const std::string& sql) {
    std::printf("plan of %s:\n", label.c_str());
    auto st = conn.prepare("EXPLAIN QUERY PLAN " + sql);
    while (st.step()) std::printf("  %s\n", st.text(3).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int channels = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int days = argc > 2 ? std::stoi(argv[2]) : 7;
    const int per_day = 36;
    const fs::path dir = fs::temp_directory_path() / ("orvane-guide-queries-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto db = open_database(dir / "korvalink.sqlite");
    const std::int64_t now = now_unix();
    const std::int64_t first = now - 2 * 86400;
    const std::int64_t step = 86400 / per_day;

    auto t = Clock::now();
    {
        auto conn = db->lock();
        conn->exec("INSERT INTO playlists(id, name, kind, added_at, prefs_json) VALUES('pl','Bench','m3u',0,'{}')");
        for (int s = 1; s <= 3; ++s)
            conn->exec("INSERT INTO epg_sources(id, playlist_id, name, seq) VALUES('s" + std::to_string(s) + "','pl','S'," +
                       std::to_string(s) + ")");
        Transaction tx(*conn);
        auto ch = conn->prepare(
            "INSERT INTO epg_channels(source_id, channel_id, display_name, name_folded) VALUES(?1,?2,?3,?4)");
        for (int s = 1; s <= 3; ++s) {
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
        for (int i = 0; i < 50000; ++i) {
            // A fifth by guide id, a fifth by folded name, a fifth fuzzy, the rest without a match.
            std::string name = "Live " + std::to_string(i), epg;
            const int c = i % channels;
            if (i % 5 == 0) epg = "c" + std::to_string(c) + ".s1";
            else if (i % 5 == 1) name = "Source2 Chaîne " + std::to_string(c) + " HD";
            else if (i % 5 == 2) name = "FR: Source3 Chaîne " + std::to_string(c) + " FHD";
            live.bind(1, "pl::" + std::to_string(i)).bind(2, std::to_string(i)).bind(3, name).bind(4, fold_name(name));
            live.bind(5, epg).bind(6, i);
            live.run();
            live.reset();
        }
        tx.commit();
    }
    for (int c = 0; c < channels; c += 500) {
        auto conn = db->lock();
        Transaction tx(*conn);
        auto p = conn->cached(
            "INSERT INTO epg_programs(source_id, channel_id, start, stop, title, description) VALUES('s1',?1,?2,?3,?4,?5)");
        for (int k = c; k < std::min(channels, c + 500); ++k) {
            const std::string id = "c" + std::to_string(k) + ".s1";
            for (int slot = 0; slot < days * per_day; ++slot) {
                const std::int64_t start = first + slot * step;
                p.bind(1, id).bind(2, start).bind(3, start + step);
                p.bind(4, slot % 7 == 0 ? "Le Journal" : (k == 4242 && slot == 100 ? "Zanzibar express" : "Émission " + std::to_string(slot)));
                p.bind(5, "Une description de l'émission, assez longue pour ressembler à un vrai guide.");
                p.run();
                p.reset();
            }
        }
        tx.commit();
    }
    std::printf("built: %d channels x %d days (%d programmes) in %.1f s\n", channels, days, channels * days * per_day,
                ms_since(t) / 1000);

    {
        auto conn = db->lock();
        t = Clock::now();
        const auto mapped = auto_map_epg(*conn, "pl", true);
        std::printf("auto_map_epg, 50,000 live channels, 3 x %d guide channels, fuzzy: %lld mapped in %.0f ms (lock held "
                    "throughout)\n",
                    channels, static_cast<long long>(mapped), ms_since(t));
        conn->exec("ANALYZE");
    }

    // The grid: the first 5,000 channels mapped by id (every fifth live channel).
    std::vector<std::string> grid;
    for (int i = 0; i < 50000 && grid.size() < 5000; i += 5) grid.push_back("pl::" + std::to_string(i));
    double total = 0, worst = 0;
    for (std::size_t at = 0; at < grid.size(); at += 150) {
        std::vector<std::string> chunk(grid.begin() + at, grid.begin() + std::min(grid.size(), at + 150));
        auto conn = db->lock();
        const auto t0 = Clock::now();
        const Json w = get_epg_window(*conn, chunk, now - 3600, now + 6 * 3600, 0);
        const double d = ms_since(t0);
        total += d;
        worst = std::max(worst, d);
    }
    std::printf("grid cycle: 5,000 channels in chunks of 150, 7-hour window: %.0f ms in total, slowest call %.1f ms\n",
                total, worst);
    for (const char* word : {"Journal", "Zanzibar"}) {
        auto conn = db->lock();
        const auto t0 = Clock::now();
        const Json hits = search_epg(*conn, "pl", word, 200, now);
        std::printf("search_epg \"%s\", limit 200: %zu hits in %.1f ms\n", word, hits.size(), ms_since(t0));
    }
    {
        auto conn = db->lock();
        plan(*conn, "get_epg_window",
             "SELECT p.channel_id FROM epg_mappings m JOIN epg_programs p ON p.source_id=m.source_id AND "
             "p.channel_id=m.epg_channel_id WHERE m.live_channel_id='pl::0' AND p.stop > 1 AND p.start < 2 ORDER BY p.start");
        plan(*conn, "search_epg",
             "SELECT lc.id FROM live_channels lc JOIN epg_mappings m ON m.live_channel_id=lc.id JOIN epg_programs p ON "
             "p.source_id=m.source_id AND p.channel_id=m.epg_channel_id WHERE lc.playlist_id='pl' AND p.stop > 1 AND "
             "(p.title LIKE '%a%' OR p.description LIKE '%a%') ORDER BY p.start LIMIT 200");
    }
    db.reset();
    fs::remove_all(dir);
    return 0;
}
