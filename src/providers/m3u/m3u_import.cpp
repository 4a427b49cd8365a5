// The M3U import: Xtream attempt, download or local file, then parsing and
// batched writes on a worker thread, then categories, sweeps and guide sources.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <tuple>
#include <unordered_set>

#include "catalogue/catalogue.h"
#include "core/import_marks.h"
#include "core/app_state.h"
#include "core/db.h"
#include "core/error.h"
#include "core/http.h"
#include "core/log.h"
#include "core/pacing.h"
#include "core/private_files.h"
#include "core/runtime.h"
#include "epg/epg.h"
#include "providers/m3u/m3u.h"
#include "providers/xtream/xtream.h"
#include "settings/settings_store.h"
#include "catalogue/channel_names.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "core/download.h"
#include "core/progress.h"

namespace orvane {

namespace {

// Entries per transaction while the pacer is idle: fewer commits make a bulk import faster.
constexpr std::size_t kBatch = 2000;
// Entries per transaction while the pacer reports itself active, so each database lock is held
// briefly and the pacer gets a tick more often.
constexpr std::size_t kGentleBatch = 200;
// Group used when an entry has none. It serves as category name, row group, and part of the series
// key, so all such entries share one category.
constexpr std::string_view kNoGroup = "Sans groupe";

// Row ids come from the playlist id and the address digest, so importing the same address again
// updates its row in place. playlist_id and stream_id are left out of the update because they
// follow from the id.
constexpr std::string_view kLiveUpsert =
    "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, logo, category_id, group_name, "
    "epg_channel_id, tvg_name, stream_url, tv_archive, tv_archive_duration, catchup_source, is_adult, "
    "channel_number, seq, extra_json) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18) "
    "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, logo=excluded.logo, "
    "category_id=excluded.category_id, group_name=excluded.group_name, epg_channel_id=excluded.epg_channel_id, "
    "tvg_name=excluded.tvg_name, stream_url=excluded.stream_url, tv_archive=excluded.tv_archive, "
    "tv_archive_duration=excluded.tv_archive_duration, catchup_source=excluded.catchup_source, "
    "is_adult=excluded.is_adult, channel_number=excluded.channel_number, seq=excluded.seq, "
    "extra_json=excluded.extra_json";

constexpr std::string_view kMovieUpsert =
    "INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, category_id, poster, stream_url, "
    "container_ext, is_adult, seq) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11) "
    "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, "
    "category_id=excluded.category_id, poster=excluded.poster, stream_url=excluded.stream_url, "
    "container_ext=excluded.container_ext, is_adult=excluded.is_adult, seq=excluded.seq";

// A series row is keyed by group plus lower-cased series name. Every episode of a show rewrites
// it, and its seq ends at the show's last episode.
constexpr std::string_view kSeriesUpsert =
    "INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, category_id, cover, is_adult, seq) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9) "
    "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, "
    "category_id=excluded.category_id, cover=excluded.cover, is_adult=excluded.is_adult, seq=excluded.seq";

// The update leaves series_id and playlist_id alone; like the id, both derive from the playlist id
// and digests.
constexpr std::string_view kEpisodeUpsert =
    "INSERT INTO vod_episodes(id, series_id, playlist_id, episode_id, season, episode, title, stream_url, "
    "container_ext) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9) "
    "ON CONFLICT(id) DO UPDATE SET season=excluded.season, episode=excluded.episode, title=excluded.title, "
    "stream_url=excluded.stream_url, container_ext=excluded.container_ext";

// OR IGNORE lets the same id be marked twice in one run without failing.
constexpr std::string_view kMarkSeen = "INSERT OR IGNORE INTO import_seen(run, id) VALUES(?1, ?2)";

// An absent value and an empty text both count as missing.
bool non_empty(const std::optional<std::string>& s) { return s && !s->empty(); }

// A list may name any guide address; only web addresses are fetched, so a
// list cannot make the program read local files.
bool is_web_address(std::string_view url) {
    auto lower_prefix = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return lower_prefix("http://") || lower_prefix("https://");
}

// Categories in the order of their first appearance.
struct CategoryOrder {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    // Only the first sighting of a group adds it. Groups A, B, A give names [A, B], stored later
    // with seq 0 and 1.
    void add(const std::string& g) {
        if (seen.insert(g).second) names.push_back(g);
    }
};

// Everything the worker thread reads, held in one block shared with that thread. The playlist is a
// copy, so the thread does not depend on the caller's object; the text is the whole list and is
// released once parsed.
struct WorkerInput {
    std::shared_ptr<DbHandle> db;
    Playlist playlist;
    std::string text;
    std::vector<std::string> prefixes;
    std::vector<std::string> suffixes;
};

// entries counts every parsed entry of any kind; rested is the pacer's total sleep, passed on to
// the import log.
struct WorkerOutcome {
    std::uint64_t entries = 0;
    std::chrono::nanoseconds rested{0};
};

// Turns streamed entries into rows batch by batch while collecting categories and seen keys.
// finish then uses those keys once, at the end.
class M3uWriter {
public:
    // Keeps references to in and values, which must outlive the writer; run_worker holds both for
    // the writer's whole life.
    M3uWriter(WorkerInput& in, const M3uList& values, std::int64_t run)
        : in_(in), values_(values), run_(run), pid_(in.playlist.id) {}

    void write_batch(std::vector<M3uEntry>& batch) {
        if (batch.empty()) return;
        auto conn = in_.db->lock();
        // One transaction per batch, committed only after every entry of the batch was written.
        Transaction tx(*conn);
        auto live = conn->cached(kLiveUpsert);
        auto movie = conn->cached(kMovieUpsert);
        auto series = conn->cached(kSeriesUpsert);
        auto episode = conn->cached(kEpisodeUpsert);
        for (const auto& e : batch) {
            write_entry(e, live, movie, series, episode);
            // seq_ counts across batches, so seq is each entry's position in the whole list.
            ++seq_;
        }
        tx.commit();
        // Cleared only after commit, so the caller refills an empty vector.
        batch.clear();
    }

    void finish() {
        auto conn = in_.db->lock();
        Transaction tx(*conn);
        // Must come before the sweeps in the same transaction: otherwise no id of this run would
        // be in import_seen, and every row of the playlist would be deleted.
        mark_seen(*conn);
        // Categories are rebuilt wholesale from this run's first-appearance order instead of being
        // swept.
        auto del_live = conn->prepare("DELETE FROM live_categories WHERE playlist_id=?1");
        del_live.bind(1, pid_).run();
        auto del_vod = conn->prepare("DELETE FROM vod_categories WHERE playlist_id=?1");
        del_vod.bind(1, pid_).run();
        auto live_cat = conn->prepare(
            "INSERT OR REPLACE INTO live_categories(playlist_id, category_id, name, parent_id, seq) "
            "VALUES(?1,?2,?2,NULL,?3)");
        for (std::size_t i = 0; i < live_cats_.names.size(); ++i) {
            live_cat.bind(1, pid_).bind(2, live_cats_.names[i]).bind(3, static_cast<std::int64_t>(i)).run();
            live_cat.reset();
        }
        auto vod_cat = conn->prepare(
            "INSERT OR REPLACE INTO vod_categories(playlist_id, kind, category_id, name, parent_id, seq) "
            "VALUES(?1,?2,?3,?3,NULL,?4)");
        // Movie and series categories share one table and are told apart by kind, each with its
        // own seq from 0.
        for (const auto& [kind, cats] : {std::pair<const char*, CategoryOrder*>{"movie", &movie_cats_},
                                         std::pair<const char*, CategoryOrder*>{"series", &series_cats_}}) {
            for (std::size_t i = 0; i < cats->names.size(); ++i) {
                vod_cat.bind(1, pid_).bind(2, kind).bind(3, cats->names[i]).bind(4, static_cast<std::int64_t>(i)).run();
                vod_cat.reset();
            }
        }
        // Deletes rows of these tables that this run did not see, so entries dropped from the list
        // disappear from the catalogue.
        for (const char* table : {"live_channels", "vod_movies", "vod_series"}) {
            auto sweep = conn->prepare(std::string("DELETE FROM ") + table +
                                       " WHERE playlist_id=?1 AND id NOT IN (SELECT id FROM import_seen WHERE run=?2)");
            sweep.bind(1, pid_).bind(2, run_).run();
        }
        // Only an http or https url-tvg becomes a guide source. The fixed id pid + ":m3u" makes a
        // re-import change the url rather than add a source.
        if (non_empty(values_.guide_url) && is_web_address(*values_.guide_url)) {
            auto src = conn->prepare(
                "INSERT INTO epg_sources(id, playlist_id, name, url, enabled, seq) "
                "VALUES(?1,?2,'EPG de la liste (url-tvg)',?3,1,0) ON CONFLICT(id) DO UPDATE SET url=excluded.url");
            src.bind(1, pid_ + ":m3u").bind(2, pid_).bind(3, *values_.guide_url).run();
        }
        // The playlist's own guide address is synced in the same transaction.
        sync_manual_epg_source(*conn, pid_, in_.playlist.epg_url);
        tx.commit();
    }

    // Counts per kind, read only for the log line.
    std::uint64_t live_count = 0, movie_count = 0, episode_count = 0;

private:
    // What the run saw, kept as digests and written to import_seen in key
    // order by the final transaction: marking row by row inside the batches
    // cost a random insert into the temporary index per row.
    struct SeenKey {
        M3uDigest digest;
        bool series;
        // Orders by kind, then digest, so sort and unique drop repeats of one address or series.
        bool operator<(const SeenKey& o) const { return std::tie(series, digest) < std::tie(o.series, o.digest); }
        bool operator==(const SeenKey& o) const { return series == o.series && digest == o.digest; }
    };

    void mark_seen(Connection& conn) {
        std::sort(seen_.begin(), seen_.end());
        seen_.erase(std::unique(seen_.begin(), seen_.end()), seen_.end());
        std::vector<std::string> ids;
        ids.reserve(seen_.size());
        // Builds the same ids that write_entry stored: "::" for live and movie rows, "::s" for
        // series.
        for (const auto& k : seen_) ids.push_back(pid_ + (k.series ? "::s" : "::") + m3u_digest_hex(k.digest));
        // Swapping with an empty vector frees the keys' memory before the inserts.
        std::vector<SeenKey>().swap(seen_);
        // Sorted again as text: hex without leading zeros has varying length, so digest order and
        // string order differ ("f" sorts after "10").
        std::sort(ids.begin(), ids.end());
        auto mark = conn.cached(kMarkSeen);
        for (const auto& id : ids) {
            mark.bind(1, run_).bind(2, id).run();
            mark.reset();
        }
    }

    void write_entry(const M3uEntry& e, Statement& live, Statement& movie, Statement& series, Statement& episode) {
        // A group given as an empty text stays empty; only a missing group becomes kNoGroup.
        const std::string g = e.group ? *e.group : std::string(kNoGroup);
        const M3uDigest digest = m3u_digest(e.address);
        const std::string key = m3u_digest_hex(digest);
        // Two entries with the same address get the same id; the later one overwrites the row and
        // its seq.
        const std::string id = pid_ + "::" + key;
        const std::int64_t adult = is_adult_name(g) ? 1 : 0;
        const auto seq = static_cast<std::int64_t>(seq_);
        switch (classify_m3u_entry(e)) {
            case M3uKind::Live: {
                live_cats_.add(g);
                const std::string name = clean_channel_name(e.title, in_.prefixes, in_.suffixes);
                // An empty catchup attribute still counts, on the entry or on the list header.
                const bool archive = e.catchup.has_value() || values_.catchup.has_value();
                // Example: header catchup="default" and no catchup-days on the entry gives
                // tv_archive 1 and duration 7; no catchup anywhere gives 0 and 0.
                const std::int64_t days = e.catchup_days ? *e.catchup_days : (archive ? 7 : 0);
                // The entry's catchup source, even empty, overrides the list's.
                const auto& catchup_source = e.catchup_source ? e.catchup_source : values_.catchup_source;
                live.bind(1, id).bind(2, pid_).bind(3, key).bind(4, name).bind(5, fold_name(name));
                live.bind(6, e.tvg_logo).bind(7, g).bind(8, g).bind(9, e.tvg_id).bind(10, e.tvg_name);
                live.bind(11, e.address).bind(12, archive ? 1 : 0).bind(13, days).bind(14, catchup_source);
                live.bind(15, adult).bind(16, e.channel_number).bind(17, seq);
                live.bind(18, m3u_stream_options_json(e, values_));
                live.run();
                live.reset();
                seen_.push_back({digest, false});
                ++live_count;
                break;
            }
            case M3uKind::Movie: {
                movie_cats_.add(g);
                movie.bind(1, id).bind(2, pid_).bind(3, key).bind(4, e.title).bind(5, fold_name(e.title));
                movie.bind(6, g).bind(7, e.tvg_logo).bind(8, e.address).bind(9, m3u_container_ext(e.address));
                movie.bind(10, adult).bind(11, seq);
                movie.run();
                movie.reset();
                seen_.push_back({digest, false});
                ++movie_count;
                break;
            }
            case M3uKind::Episode: {
                series_cats_.add(g);
                // A title that does not match keeps the whole title as name, with season 1 and
                // episode 0.
                M3uSeriesParts parts = matcher_.match(e.title);
                // The same show under two groups makes two series. "Show S01E01" and "show S01E02"
                // in one group share a series, since the name is lower-cased.
                const M3uDigest series_digest = m3u_digest(g + "|" + unicode_lower(parts.name));
                const std::string series_key = m3u_digest_hex(series_digest);
                const std::string series_row = pid_ + "::s" + series_key;
                series.bind(1, series_row).bind(2, pid_).bind(3, series_key).bind(4, parts.name);
                series.bind(5, fold_name(parts.name)).bind(6, g).bind(7, e.tvg_logo).bind(8, adult).bind(9, seq);
                series.run();
                series.reset();
                // Only the series row is marked; the episode row is written but not recorded as
                // seen.
                seen_.push_back({series_digest, true});
                episode.bind(1, id).bind(2, series_row).bind(3, pid_).bind(4, key).bind(5, parts.season);
                episode.bind(6, parts.episode).bind(7, e.title).bind(8, e.address).bind(9, m3u_container_ext(e.address));
                episode.run();
                episode.reset();
                ++episode_count;
                break;
            }
        }
    }

    WorkerInput& in_;
    const M3uList& values_;
    std::int64_t run_;
    std::string pid_;
    std::uint64_t seq_ = 0;
    CategoryOrder live_cats_, movie_cats_, series_cats_;
    std::vector<SeenKey> seen_;
    M3uEpisodeMatcher matcher_;
};

WorkerOutcome run_worker(WorkerInput& in, ImportPacer& pacer) {
    // The list-level values of the last header line apply to every entry, so
    // they are read before the entries stream past.
    const M3uList values = m3u_list_values(in.text);
    std::int64_t run = 0;
    {
        auto conn = in.db->lock();
        // The connection is locked only to open the run, then released before parsing.
        run = begin_import_marks(*conn);
    }
    // end_import_marks runs on every exit from here on, including exceptions from parsing, writing
    // or finish.
    struct RunEnd {
        DbHandle& db;
        std::int64_t run;
        ~RunEnd() {
            auto conn = db.lock();
            end_import_marks(*conn, run);
        }
    } run_end{*in.db, run};

    M3uWriter writer(in, values, run);
    std::vector<M3uEntry> batch;
    // Chosen from the pacer's state now, then chosen again after each flush.
    std::size_t batch_size = pacer.active() ? kGentleBatch : kBatch;
    batch.reserve(batch_size);
    WorkerOutcome outcome;
    auto flush = [&] {
        writer.write_batch(batch);
        // The tick may sleep, outside the write transaction since write_batch has already
        // committed.
        pacer.tick();
        batch_size = pacer.active() ? kGentleBatch : kBatch;
    };
    // An exception from a flush stops the parse and leaves run_worker.
    for_each_m3u_entry(in.text, [&](M3uEntry&& e) {
        ++outcome.entries;
        batch.push_back(std::move(e));
        if (batch.size() >= batch_size) flush();
    });
    // Writes the last, partial batch.
    if (!batch.empty()) flush();
    // Swapping with an empty string frees the list's memory; clearing alone would keep the
    // capacity.
    std::string().swap(in.text);  // parsed: the final transaction does not need it
    writer.finish();
    log::info(log::kSync, "m3u import: " + std::to_string(writer.live_count) + " live, " +
                              std::to_string(writer.movie_count) + " movies, " + std::to_string(writer.episode_count) +
                              " episodes");
    outcome.rested = pacer.slept_total();
    return outcome;
}

// Streams the body into memory; the head callback decides whether to read on.
std::string download_list(AppState& state, const Playlist& playlist) {
    HttpRequest req;
    req.url = *playlist.m3u_url;
    if (non_empty(playlist.user_agent)) req.headers.emplace_back("User-Agent", *playlist.user_agent);
    std::string body;
    long status = 0;
    bool answered = false;
    try {
        state.http.stream(
            req,
            [&](const HttpResponse& head) {
                answered = true;
                status = head.status;
                // Returning false stops a non-2xx answer before its body is read.
                if (status < 200 || status > 299) return false;
                // A plain body announces its size: take it at once rather than growing.
                if (auto len = head.header("Content-Length"); len && !head.header("Content-Encoding")) {
                    try {
                        auto n = std::stoull(*len);
                        if (n < (1ull << 32)) body.reserve(static_cast<std::size_t>(n));
                    } catch (const std::exception&) {
                    }
                }
                return true;
            },
            [&](std::string_view chunk) {
                body.append(chunk);
                return true;
            });
    } catch (const std::exception& e) {
        // No head received: a transport failure, rethrown with context. After a 2xx head the
        // exception passes unchanged. After any other status it is dropped, and the status error
        // below is thrown instead; a 404 gives "HTTP 404".
        if (!answered) throw Error::context("download m3u", e);
        if (status >= 200 && status <= 299) throw;
    }
    if (status < 200 || status > 299) throw Error("Téléchargement M3U: HTTP " + std::to_string(status));
    // The result is not checked here, unlike for local files.
    make_valid_utf8(body);

    // The copy is a convenience; failing to keep it does not fail the import.
    const auto dir = state.data_dir / "m3u";
    // The copy is written only when make_private_dir answers false, and a failed write is logged
    // only.
    if (!make_private_dir(dir)) {
        try {
            write_private_file(dir / m3u_copy_file_name(playlist.id), body);
        } catch (const std::exception& e) {
            log::warn(log::kSync, std::string("M3U copy not kept: ") + e.what());
        }
    }
    return body;
}

std::string read_local_list(const std::string& path) {
    auto fail = [&](const std::string& why) { return Error("lecture du fichier " + path + ": " + why); };
    std::error_code ec;
    // Checked first so a directory gets its own message rather than a read error.
    if (std::filesystem::is_directory(path, ec)) throw fail("Is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fail(std::strerror(errno));
    // The size only reserves memory; if it cannot be read, reading still works.
    auto size = std::filesystem::file_size(path, ec);
    std::string text;
    if (!ec) text.reserve(static_cast<std::size_t>(size));
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw fail(std::strerror(errno));
    // Text that make_valid_utf8 reports as invalid is refused.
    if (!make_valid_utf8(text)) throw fail("stream did not contain valid UTF-8");
    return text;
}

// Answers true when the playlist was imported through the panel.
bool try_xtream_import(AppState& state, const Playlist& playlist, const M3uImportOptions& options) {
    // No account in the address: false without touching the Xtream flag.
    auto account = xtream_account_from_list_url(*playlist.m3u_url, state.http);
    if (!account) return false;
    // Progress step 0 of 6.
    emit_progress(state.events, playlist.id, "auth", "Connexion au serveur…", 0, 6, false, std::nullopt);
    try {
        xtream_login(*account);
    } catch (const std::exception& e) {
        log::info(log::kSync,
                  "m3u " + playlist.id + ": no usable Xtream API behind the address (" + e.what() + ")");
        // The flag is cleared when login fails.
        set_xtream_api_flag(*state.db, playlist.id, false);
        return false;
    }
    try {
        XtreamImportOptions xo;
        xo.stall = options.xtream_stall;
        xo.pacer_sleeper = options.pacer_sleeper;
        import_xtream_playlist(state, playlist, xo);
    } catch (const std::exception& e) {
        log::warn(log::kSync, "m3u " + playlist.id + ": Xtream API import failed (" + e.what() + "), parsing the file");
        // It is also cleared when the Xtream import fails, and the caller falls back to parsing
        // the list.
        set_xtream_api_flag(*state.db, playlist.id, false);
        return false;
    }
    // Set only after a complete Xtream import.
    set_xtream_api_flag(*state.db, playlist.id, true);
    return true;
}

}  // namespace

void import_m3u_playlist(AppState& state, const Playlist& playlist, bool try_xtream, const M3uImportOptions& options) {
    // Only kind "m3u" with an address tries the panel; local files never do.
    if (try_xtream && playlist.kind == "m3u" && non_empty(playlist.m3u_url)) {
        if (try_xtream_import(state, playlist, options)) return;
    }

    emit_progress(state.events, playlist.id, "download", "Téléchargement de la liste…", 0, 3, false, std::nullopt);
    std::string text;
    // An address wins over a local path when both are set.
    if (non_empty(playlist.m3u_url)) {
        text = download_list(state, playlist);
    } else if (non_empty(playlist.m3u_path)) {
        text = read_local_list(*playlist.m3u_path);
    } else {
        throw Error("Aucune URL ou fichier M3U");
    }
    // Text with neither marker is refused, such as an HTML page sent with status 200.
    if (text.find("#EXTINF") == std::string::npos && text.find("#EXTM3U") == std::string::npos) {
        throw Error("Le contenu reçu n'est pas une liste M3U");
    }

    const auto started = mono_now();
    auto step = progress_step(playlist.id, "parse", "Analyse de la liste…", 1, 3);
    // The pacer is shared with the worker thread, which ticks and sleeps on it.
    auto pacer = std::make_shared<ImportPacer>(import_pacer_new(step, state.events, state.playback));
    // A test sleeper replaces the pacer's own.
    if (options.pacer_sleeper) pacer->sleeper = options.pacer_sleeper;
    Settings settings = settings_snapshot(*state.settings);

    auto input = std::make_shared<WorkerInput>();
    input->db = state.db;
    input->playlist = playlist;
    input->text = std::move(text);
    input->prefixes = settings.channel_name_prefixes_to_remove;
    input->suffixes = settings.channel_name_suffixes_to_remove;

    std::promise<WorkerOutcome> promise;
    auto outcome = promise.get_future();
    // The thread owns the promise and a share of input and pacer, so none dies while it runs.
    std::thread worker([input, pacer, promise = std::move(promise)]() mutable {
        name_this_thread("orvane-import");
        try {
            promise.set_value(run_worker(*input, *pacer));
        } catch (const std::exception&) {
            promise.set_exception(std::current_exception());
        } catch (...) {
            // Leaves the promise unset: the import reports it as interrupted.
        }
    });

    WorkerOutcome result;
    try {
        // Blocks until the worker sets a value or exception, or drops the promise unset, which
        // surfaces as std::future_error (broken promise).
        result = outcome.get();
    } catch (const std::future_error&) {
        // Every path joins, because destroying a joinable std::thread terminates the program.
        worker.join();
        throw Error("import interrompu");
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    // Logs the entry count, elapsed time and rest taken.
    log_import_step(playlist.id, "m3u entries", started, result.entries, result.rested);
}

}  // namespace orvane
