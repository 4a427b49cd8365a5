// Guide import benchmark. Generated XMLTV documents (never stored in the
// repository): 900 channels x 14 days (about 600,000 programmes, ~300 MB)
// and a larger one (~1 GB), plain and gzip, served by the fake guide host
// and read from a file, imported into a fresh database. Beside them, the
// write limit: the same rows through the same statements, batches and
// pragmas, with no network and no parsing. Prints times, ratios, peak memory,
// the longest database lock hold and the p99 latency of an immediate
// command issued every 100 ms during the import.
//
//   guide_import_bench [channels] [days] [large_channels]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "bench_memory.h"
#include "core/app_state.h"
#include "core/db.h"
#include "core/import_marks.h"
#include "core/events.h"
#include "core/http.h"
#include "core/pacing.h"
#include "epg/epg.h"
#include "epg/epg_import.h"
#include "fakes/fake_guide.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"
#include "core/download.h"

namespace fs = std::filesystem;
using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

using bench::reset_peak;
using bench::status_kib;
// Wall time since t in seconds, as a double.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Creates a database under its own directory with the "bench" playlist and the "src" guide source
// the imports write to and the probe lists.
std::shared_ptr<AppState> make_state(const fs::path& data) {
    fs::create_directories(data);
    auto state = std::make_shared<AppState>();
    state->data_dir = data;
    state->settings =
        std::make_shared<SettingsStore>(data / "settings.json", default_settings(), make_memory_credential_store());
    state->db = open_database(data / "korvalink.sqlite");
    state->playback = std::make_shared<PlaybackBeat>();
    state->events = std::make_shared<EventHub>();
    auto conn = state->db->lock();
    conn->exec("INSERT INTO playlists(id, name, kind, added_at, prefs_json) VALUES('bench', 'Bench', 'm3u', 0, '{}')");
    conn->exec("INSERT INTO epg_sources(id, playlist_id, name, url, seq) VALUES('src', 'bench', 'Guide', 'x', 1)");
    return state;
}

// An immediate command every 100 ms while the import runs; its latencies.
class CommandProbe {
public:
    // The probe thread starts at once and runs until finish; latencies_ is written only by that
    // thread and read after the join, which orders the two.
    explicit CommandProbe(std::shared_ptr<AppState> state) {
        register_commands(registry_);
        dispatcher_ = std::make_unique<CommandDispatcher>(registry_, state);
        thread_ = std::thread([this] {
            while (!stop_) {
                const auto t = Clock::now();
                dispatcher_->call("list_epg_sources", Json{{"playlistId", "bench"}});
                latencies_.push_back(seconds_since(t) * 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // Must be called before destruction, since a std::thread still joinable at destruction ends
    // the program; the p99 index is n*99/100, e.g. 250 samples give index 247.
    std::pair<double, double> finish() {  // p99 and max, in ms
        stop_ = true;
        thread_.join();
        if (latencies_.empty()) return {0, 0};
        std::sort(latencies_.begin(), latencies_.end());
        return {latencies_[std::min(latencies_.size() - 1, latencies_.size() * 99 / 100)], latencies_.back()};
    }

private:
    CommandRegistry registry_;
    std::unique_ptr<CommandDispatcher> dispatcher_;
    std::atomic<bool> stop_{false};
    std::vector<double> latencies_;
    std::thread thread_;
};

struct Run {
    double seconds = 0;
    EpgImportCounts counts;
    long peak_kib = 0;
    double p99_ms = 0;
    double max_ms = 0;
};

template <typename F>
Run measure(AppState& state, F&& body) {
    // Restarting the peak here makes the VmHWM read after the body that of this run alone.
    reset_peak();
    // Wraps the state with a deleter that does nothing, so the probe does not own it; the probe is
    // finished within this function, while the state still lives.
    CommandProbe probe(std::shared_ptr<AppState>(&state, [](AppState*) {}));
    const auto t = Clock::now();
    Run run;
    run.counts = body();
    run.seconds = seconds_since(t);
    std::tie(run.p99_ms, run.max_ms) = probe.finish();
    run.peak_kib = status_kib("VmHWM:");
    return run;
}

EpgImportContext context(AppState& state, ImportPacer& pacer) {
    return {state.db, "src", &pacer, state.events, "bench"};
}

// Every import in this benchmark runs with the heavy setting, so all runs are paced the same way.
ImportPacer heavy_pacer(AppState& state) {
    ImportPacer pacer(state.playback, nullptr);
    pacer.set_heavy(true);
    return pacer;
}

EpgImportCounts import_http(AppState& state, const std::string& url) {
    ImportPacer pacer = heavy_pacer(state);
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(7200);
    // The document is sent as it is (plain or gzip bytes): the fake server
    // would otherwise compress on the fly with brotli, slower than the import.
    request.headers.emplace_back("Accept-Encoding", "identity");
    // Parsing reads the body while it downloads; errors of the transfer itself surface only from
    // finish below.
    auto download = StreamedDownload::open(HttpClient(), request);
    EpgImportCounts counts;
    {
        // The reader is released before finish is called; a transfer error then throws even though
        // counts were already parsed.
        BodyReader body(download->channel(), pacer.waited());
        counts = parse_xmltv_download(body, context(state, pacer));
    }
    if (auto error = download->finish()) throw Error(*error);
    return counts;
}

EpgImportCounts import_file(AppState& state, const fs::path& path) {
    ImportPacer pacer = heavy_pacer(state);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw Error("cannot open " + path.string());
    // The same parser entry as the download path, fed from a file, so network cost drops out.
    const auto counts = parse_xmltv_file(file, context(state, pacer));
    std::fclose(file);
    return counts;
}

// The same rows as the generated document, built directly (the same texts
// the generator writes), through the same batches, statements and sweep.
EpgImportCounts write_limit(AppState& state, const fake::GeneratedGuide& g) {
    ImportPacer pacer = heavy_pacer(state);
    EpgImportBatch batch;
    batch.source_id = "src";
    batch.db = state.db;
    {
        auto conn = state.db->lock();
        // Two mark runs, for channels and programmes, begun under one lock and closed after the
        // sweep.
        batch.channel_run = begin_import_marks(*conn);
        batch.programme_run = begin_import_marks(*conn);
    }
    EpgProgressTarget target{state.events, "bench", "src", 0};
    std::string filler;
    const std::string words = "Un documentaire sur la vie sauvage et les paysages, avec des images rares. ";
    while (filler.size() < g.description_bytes) filler += words;
    filler.resize(g.description_bytes);
    // Length of one slot in seconds: 24 programmes a day gives 3600 s slots.
    const std::int64_t step = 86400 / static_cast<std::int64_t>(g.per_day);
    // All channels are pushed before any programme, the same order as in the document.
    for (std::uint64_t c = 0; c < g.channels; ++c)
        push_epg_channel(batch, pacer, target,
                         {fake::generated_guide_channel_id(c), fake::generated_guide_channel_name(c),
                          "http://img.guide.test/" + std::to_string(c) + ".png"});
    for (std::uint64_t c = 0; c < g.channels; ++c) {
        const std::string id = fake::generated_guide_channel_id(c);
        for (std::uint64_t slot = 0; slot < g.days * g.per_day; ++slot) {
            const std::string n = std::to_string(slot);
            EpgProgramme p;
            p.channel_id = id;
            // Programme slot n starts at first_day + n × step and ends where the next begins, so a
            // channel's programmes tile its days without gaps.
            p.start = g.first_day + static_cast<std::int64_t>(slot) * step;
            p.stop = p.start + step;
            p.title = "Émission " + n;
            p.subtitle = "Épisode " + n;
            p.description = filler;
            p.category = "Documentaire";
            p.episode_num = "0." + n + ".";
            push_epg_programme(batch, pacer, target, std::move(p));
        }
    }
    // Writes what is still pending in the batch, then sweeps the source with the same call the
    // import uses.
    write_epg_batch(batch);
    sweep_epg_source(batch, true);
    {
        auto conn = state.db->lock();
        end_import_marks(*conn, batch.channel_run);
        end_import_marks(*conn, batch.programme_run);
    }
    // Counts in the same shape the parsers return, so print handles both alike.
    return {batch.channels_written, batch.programmes_written, batch.longest_lock_hold};
}

// Pulls pieces until the generator returns false; the byte count gives the document sizes printed
// at start.
std::uint64_t write_file(const fs::path& path, fake::BodyGenerator gen) {
    std::ofstream out(path, std::ios::binary);
    std::uint64_t bytes = 0;
    for (std::string piece; gen(piece);) {
        out << piece;
        bytes += piece.size();
    }
    return bytes;
}

// The ratio divides this run's seconds by the write limit's, e.g. 12 s against 8 s prints x1.50; a
// limit of 0 prints x0.00.
void print(const std::string& label, const Run& r, double limit) {
    std::printf("%-34s %8.2f s  %8.0f progr/s  x%.2f of the write limit  peak %6.1f MB  lock max %6.1f ms  "
                "cmd p99 %6.1f ms (max %6.1f)\n",
                label.c_str(), r.seconds, r.counts.programmes / r.seconds, limit > 0 ? r.seconds / limit : 0,
                r.peak_kib / 1024.0, ms(r.counts.longest_lock_hold), r.p99_ms, r.max_ms);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t channels = argc > 1 ? std::stoull(argv[1]) : 900;
    const std::uint64_t days = argc > 2 ? std::stoull(argv[2]) : 14;
    const std::uint64_t large_channels = argc > 3 ? std::stoull(argv[3]) : 3000;
    // A directory named after the process id, so two runs at once do not share files.
    const fs::path root = fs::temp_directory_path() / ("orvane-guide-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);

    // Fields not named keep the defaults of GeneratedGuide.
    const fake::GeneratedGuide guide{.channels = channels, .days = days};
    const fake::GeneratedGuide large{.channels = large_channels, .days = days};
    fake::FakeServer server(std::chrono::seconds(4 * 3600));
    fake::GuideHost host(server);
    // The same two documents are served plain and gzip, with four paths in all.
    host.generated("/guide.xml", guide, false);
    host.generated("/guide.xml.gz", guide, true);
    host.generated("/large.xml", large, false);
    host.generated("/large.xml.gz", large, true);

    // Also written to files for the file-path runs, which are removed before the large phase.
    const std::uint64_t plain_bytes = write_file(root / "guide.xml", fake::generated_xmltv(guide));
    const std::uint64_t gzip_bytes = write_file(root / "guide.xml.gz", fake::gzipped(fake::generated_xmltv(guide)));
    std::printf("document: %llu channels x %llu days, %.1f MB plain, %.1f MB gzip\n",
                static_cast<unsigned long long>(channels), static_cast<unsigned long long>(days), plain_bytes / 1e6,
                gzip_bytes / 1e6);

    // The write limit runs on its own database, dropped afterwards so the first import below
    // starts empty.
    auto state = make_state(root / "db");
    const Run limit = measure(*state, [&] { return write_limit(*state, guide); });
    print("write limit (no network, no parse)", limit, limit.seconds);
    state.reset();
    fs::remove_all(root / "db");

    state = make_state(root / "db");
    // The first import fills an empty database; the following runs reuse it and replace rows
    // already there, the re-import case.
    const Run first = measure(*state, [&] { return import_http(*state, server.url("/guide.xml")); });
    print("http plain, first import", first, limit.seconds);
    const Run again = measure(*state, [&] { return import_http(*state, server.url("/guide.xml")); });
    print("http plain, re-import", again, limit.seconds);
    std::printf("  re-import / first import: x%.2f\n", again.seconds / first.seconds);
    const Run gz = measure(*state, [&] { return import_http(*state, server.url("/guide.xml.gz")); });
    print("http gzip, re-import", gz, limit.seconds);
    const Run file = measure(*state, [&] { return import_file(*state, root / "guide.xml"); });
    print("file plain, re-import", file, limit.seconds);
    const Run file_gz = measure(*state, [&] { return import_file(*state, root / "guide.xml.gz"); });
    print("file gzip, re-import", file_gz, limit.seconds);
    state.reset();
    fs::remove_all(root / "db");
    fs::remove(root / "guide.xml");
    fs::remove(root / "guide.xml.gz");

    // Passing 0 as the third argument skips the large document.
    if (large_channels > 0) {
        state = make_state(root / "db");
        const Run big_limit = measure(*state, [&] { return write_limit(*state, large); });
        print("large: write limit", big_limit, big_limit.seconds);
        state.reset();
        fs::remove_all(root / "db");
        state = make_state(root / "db");
        const Run big = measure(*state, [&] { return import_http(*state, server.url("/large.xml")); });
        std::printf("large document: %llu programmes\n", static_cast<unsigned long long>(big.counts.programmes));
        print("large: http plain, first import", big, big_limit.seconds);
        const Run big_gz = measure(*state, [&] { return import_http(*state, server.url("/large.xml.gz")); });
        print("large: http gzip, re-import", big_gz, big_limit.seconds);
        state.reset();
    }
    // Removes the temporary directory and all that is left in it.
    fs::remove_all(root);
    return 0;
}
