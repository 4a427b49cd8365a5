// The catalogue import of one Xtream playlist: login, then live channels,
// films and series, each list streamed from the panel into small
// transactions on a worker thread, then the panel's guide source.
#include <future>
#include <set>
#include <thread>
#include <unordered_map>

#include "catalogue/fold_name.h"
#include "core/import_marks.h"
#include "core/app_state.h"
#include "core/db.h"
#include "core/error.h"
#include "core/kv.h"
#include "core/log.h"
#include "core/runtime.h"
#include "epg/epg.h"
#include "providers/xtream/xtream.h"
#include "providers/xtream/xtream_list_reader.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "catalogue/channel_names.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "core/download.h"
#include "core/progress.h"

namespace orvane {
namespace {

// Rows per transaction while the pacer is inactive; when pacer.active() is true, read_xtream_list
// uses kGentleBatch instead, so each commit holds the database lock for a tenth as many rows.
constexpr std::size_t kBatch = 2000;
constexpr std::size_t kGentleBatch = 200;
// Progress total: auth reports step 0, then live 1, films 3 and series 4, each out of 6.
constexpr std::uint64_t kSteps = 6;

enum class Section { Live, Films, Series };

// One spec per section: stage, message and current feed progress_step; the two actions name the
// panel requests; vod_kind picks vod_categories rows of that kind, or live_categories when null.
struct SectionSpec {
    Section kind;
    const char* stage;
    const char* message;
    std::uint64_t current;
    const char* categories_action;
    const char* list_action;
    const char* vod_kind;  // nullptr for live
    const char* label;
    const char* error_prefix;  // nullptr: errors pass unchanged
};

const SectionSpec kLive{Section::Live, "live", "Chargement des chaînes…", 1, "get_live_categories",
                        "get_live_streams", nullptr, "channels", nullptr};
const SectionSpec kFilms{Section::Films, "movies", "Chargement des films…", 3, "get_vod_categories",
                         "get_vod_streams", "movie", "films", "Films : "};
const SectionSpec kSeries{Section::Series, "series", "Chargement des séries…", 4, "get_series_categories",
                          "get_series", "series", "series", "Séries : "};

// What the batch writers need to derive a row: the category lookup of the
// section and whether the category request failed (adult marks then stay).
struct SectionContext {
    std::string playlist_id;
    // Run id from begin_import_marks; write_batch records every row id under it in import_seen,
    // and sweep_section deletes the rows it did not record.
    std::int64_t run = 0;
    std::unordered_map<std::string, std::string> live_groups;  // category id -> name
    // Ids of categories whose name is_adult_name accepts; filled for films and series only, live
    // uses live_groups instead.
    std::set<std::string> adult_categories;
    // Set when the category request threw; it selects the MAX form of adult_update and the stored
    // categories.
    bool categories_failed = false;
    std::vector<std::string> prefixes, suffixes;
};

// Keeps the stored adult mark when the categories could not be read: the
// panel's own flag alone would unhide adult rows of adult categories.
const char* adult_update(bool keep) {
    // Example: stored is_adult 1, panel sends 0; with keep the MAX keeps 1, without it the row
    // becomes 0.
    return keep ? "is_adult=MAX(excluded.is_adult, is_adult)" : "is_adult=excluded.is_adult";
}

// On conflict playlist_id and stream_id stay as stored; container_ext is 'ts' only for a new row,
// while extra_json is reset to NULL on every write.
std::string live_upsert(bool keep_adult) {
    return std::string(
               "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, logo, category_id, "
               "group_name, epg_channel_id, tv_archive, tv_archive_duration, is_adult, channel_number, seq, "
               "extra_json, container_ext) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,NULL,'ts') "
               "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, "
               "logo=excluded.logo, category_id=excluded.category_id, group_name=excluded.group_name, "
               "epg_channel_id=excluded.epg_channel_id, tv_archive=excluded.tv_archive, "
               "tv_archive_duration=excluded.tv_archive_duration, ") +
           adult_update(keep_adult) + ", channel_number=excluded.channel_number, seq=excluded.seq, extra_json=NULL";
}

// plot uses COALESCE, so a film sent without a plot keeps the stored one; series overwrite plot
// even with NULL.
std::string movie_upsert(bool keep_adult) {
    return std::string(
               "INSERT INTO vod_movies(id, playlist_id, stream_id, name, name_folded, category_id, poster, rating, "
               "year, added, container_ext, plot, genre, tmdb_id, is_adult, seq) "
               "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16) "
               "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, "
               "category_id=excluded.category_id, poster=excluded.poster, rating=excluded.rating, "
               "year=excluded.year, added=excluded.added, container_ext=excluded.container_ext, "
               "plot=COALESCE(excluded.plot, plot), genre=excluded.genre, tmdb_id=excluded.tmdb_id, ") +
           adult_update(keep_adult) + ", seq=excluded.seq";
}

std::string series_upsert(bool keep_adult) {
    return std::string(
               "INSERT INTO vod_series(id, playlist_id, series_id, name, name_folded, category_id, cover, backdrop, "
               "rating, year, plot, genre, cast, director, last_modified, tmdb_id, is_adult, seq) "
               "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18) "
               "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, "
               "category_id=excluded.category_id, cover=excluded.cover, backdrop=excluded.backdrop, "
               "rating=excluded.rating, year=excluded.year, plot=excluded.plot, genre=excluded.genre, "
               "cast=excluded.cast, director=excluded.director, last_modified=excluded.last_modified, "
               "tmdb_id=excluded.tmdb_id, ") +
           adult_update(keep_adult) + ", seq=excluded.seq";
}

// A missing rating is bound as SQL NULL rather than a number.
Statement& bind_opt(Statement& s, int i, const std::optional<double>& v) {
    if (v) return s.bind(i, *v);
    return s.bind(i, nullptr);
}

// The cleaned name is both stored and folded. A category id missing from live_groups leaves
// group_name NULL and the adult mark to the panel flag alone.
void bind_row(Statement& s, const SectionContext& ctx, const XtreamLiveItem& item, const std::string& id,
              std::int64_t seq) {
    const std::string name = clean_channel_name(item.name, ctx.prefixes, ctx.suffixes);
    std::optional<std::string> group;
    bool adult = item.is_adult;
    if (item.category_id) {
        auto it = ctx.live_groups.find(*item.category_id);
        if (it != ctx.live_groups.end()) {
            group = it->second;
            adult = adult || is_adult_name(it->second);
        }
    }
    s.bind(1, id).bind(2, ctx.playlist_id).bind(3, item.stream_id).bind(4, name).bind(5, fold_name(name));
    s.bind(6, item.stream_icon).bind(7, item.category_id).bind(8, group).bind(9, item.epg_channel_id);
    s.bind(10, item.tv_archive).bind(11, item.tv_archive_duration).bind(12, adult ? 1 : 0);
    s.bind(13, item.num).bind(14, seq);
}

// False when the item has no category or its category's name was not judged adult.
bool in_adult_category(const SectionContext& ctx, const std::optional<std::string>& category) {
    return category && ctx.adult_categories.count(*category) > 0;
}

void bind_row(Statement& s, const SectionContext& ctx, const XtreamMovieItem& item, const std::string& id,
              std::int64_t seq) {
    const bool adult = item.is_adult || in_adult_category(ctx, item.category_id);
    s.bind(1, id).bind(2, ctx.playlist_id).bind(3, item.stream_id).bind(4, item.name).bind(5, fold_name(item.name));
    s.bind(6, item.category_id).bind(7, item.poster);
    bind_opt(s, 8, item.rating);
    s.bind(9, item.year).bind(10, item.added).bind(11, item.container_extension).bind(12, item.plot);
    s.bind(13, item.genre).bind(14, item.tmdb_id).bind(15, adult ? 1 : 0).bind(16, seq);
}

void bind_row(Statement& s, const SectionContext& ctx, const XtreamSeriesItem& item, const std::string& id,
              std::int64_t seq) {
    // Series carry no panel adult flag here, so only the category decides.
    const bool adult = in_adult_category(ctx, item.category_id);
    s.bind(1, id).bind(2, ctx.playlist_id).bind(3, item.series_id).bind(4, item.name).bind(5, fold_name(item.name));
    s.bind(6, item.category_id).bind(7, item.cover).bind(8, item.backdrop);
    bind_opt(s, 9, item.rating);
    s.bind(10, item.year).bind(11, item.plot).bind(12, item.genre).bind(13, item.cast).bind(14, item.director);
    s.bind(15, item.last_modified).bind(16, item.tmdb_id).bind(17, adult ? 1 : 0).bind(18, seq);
}

// The row id is the playlist id joined to this value, e.g. playlist "p1" and stream "42" give
// "p1::42".
const std::string& provider_id(const XtreamLiveItem& i) { return i.stream_id; }
const std::string& provider_id(const XtreamMovieItem& i) { return i.stream_id; }
const std::string& provider_id(const XtreamSeriesItem& i) { return i.series_id; }

// One transaction per batch through cached statements; the lock is held
// from BEGIN to COMMIT only.
template <typename Item>
void write_batch(DbHandle& db, const SectionContext& ctx, const std::string& upsert, std::vector<Item>& batch,
                 std::uint64_t& rows) {
    // An empty batch takes no lock and opens no transaction.
    if (batch.empty()) return;
    {
        auto conn = db.lock();
        Transaction tx(*conn);
        auto insert = conn->cached(upsert);
        auto seen = conn->cached("INSERT OR IGNORE INTO import_seen(run, id) VALUES(?1, ?2)");
        // seq continues from the rows already written, so with kBatch the second batch starts at
        // 2000 and seq follows list order across batches.
        std::int64_t seq = static_cast<std::int64_t>(rows);
        for (const Item& item : batch) {
            const std::string id = ctx.playlist_id + "::" + provider_id(item);
            bind_row(insert, ctx, item, id, seq++);
            insert.run();
            // Reset before the next bind so the cached statement can run again.
            insert.reset();
            // OR IGNORE lets an id repeated in the list pass; its second upsert simply overwrites
            // the first row.
            seen.bind(1, ctx.run).bind(2, id);
            seen.run();
            seen.reset();
        }
        tx.commit();
    }
    // Counted only after the commit; a throw above leaves rows and the batch as they were.
    rows += batch.size();
    batch.clear();
}

struct SectionOutcome {
    std::uint64_t rows = 0;
    std::chrono::nanoseconds slept{0};
    bool complete = false;
};

// Items read_item rejects are skipped. The batch limit is checked at every push because the pacer
// may turn active partway through a list. Exceptions from a flush inside the callback come back
// out of read_json_list.
template <typename Item>
SectionOutcome read_xtream_list(BodyReader& reader, DbHandle& db, const SectionContext& ctx, ImportPacer& pacer,
                                std::optional<Item> (*read_item)(const Json&), const std::string& upsert) {
    std::vector<Item> batch;
    SectionOutcome outcome;
    auto flush = [&] {
        write_batch(db, ctx, upsert, batch, outcome.rows);
        pacer.tick();
    };
    const auto result = read_json_list(reader, [&](Json& element) {
        auto item = read_item(element);
        if (!item) return;
        batch.push_back(std::move(*item));
        if (batch.size() >= (pacer.active() ? kGentleBatch : kBatch)) flush();
    });
    if (!batch.empty()) flush();
    outcome.slept = pacer.slept_total();
    // With no top-level array no element is built, so rows stay 0 and nothing was written.
    outcome.complete = result.top_is_array;
    return outcome;
}

// The categories kept from the last import, for a run whose category request
// failed: items keep their group names and adult marks.
std::vector<XtreamCategory> stored_categories(Connection& conn, const std::string& playlist_id,
                                              const char* vod_kind) {
    std::vector<XtreamCategory> out;
    auto s = vod_kind ? conn.cached("SELECT category_id, name, parent_id FROM vod_categories "
                                    "WHERE playlist_id=?1 AND kind=?2 ORDER BY seq")
                      : conn.cached("SELECT category_id, name, parent_id FROM live_categories "
                                    "WHERE playlist_id=?1 ORDER BY seq");
    s.bind(1, playlist_id);
    if (vod_kind) s.bind(2, vod_kind);
    while (s.step()) out.push_back(XtreamCategory{s.text(0), s.text(1), s.opt_text(2)});
    return out;
}

// Delete and insert share one transaction, so categories the panel dropped disappear and seq
// records the panel's order; OR REPLACE lets a repeated category id keep its last entry.
void write_categories(Connection& conn, const std::string& playlist_id, const char* vod_kind,
                      const std::vector<XtreamCategory>& categories) {
    Transaction tx(conn);
    if (!vod_kind) {
        auto del = conn.cached("DELETE FROM live_categories WHERE playlist_id=?1");
        del.bind(1, playlist_id);
        del.run();
        auto ins = conn.cached(
            "INSERT OR REPLACE INTO live_categories(playlist_id, category_id, name, parent_id, seq) "
            "VALUES(?1,?2,?3,?4,?5)");
        std::int64_t seq = 0;
        for (const auto& c : categories) {
            ins.bind(1, playlist_id).bind(2, c.category_id).bind(3, c.name).bind(4, c.parent_id).bind(5, seq++);
            ins.run();
            ins.reset();
        }
    } else {
        auto del = conn.cached("DELETE FROM vod_categories WHERE playlist_id=?1 AND kind=?2");
        del.bind(1, playlist_id).bind(2, vod_kind);
        del.run();
        auto ins = conn.cached(
            "INSERT OR REPLACE INTO vod_categories(playlist_id, kind, category_id, name, parent_id, seq) "
            "VALUES(?1,?2,?3,?4,?5,?6)");
        std::int64_t seq = 0;
        for (const auto& c : categories) {
            ins.bind(1, playlist_id).bind(2, vod_kind).bind(3, c.category_id).bind(4, c.name).bind(5, c.parent_id);
            ins.bind(6, seq++);
            ins.run();
            ins.reset();
        }
    }
    tx.commit();
}

const char* section_table(Section kind) {
    switch (kind) {
        case Section::Live: return "live_channels";
        case Section::Films: return "vod_movies";
        case Section::Series: return "vod_series";
    }
    return "";
}

// Removes the section's rows of this playlist that this run never marked, that is, rows the panel
// no longer lists.
void sweep_section(Connection& conn, Section kind, const std::string& playlist_id, std::int64_t run) {
    auto stmt = conn.cached(std::string("DELETE FROM ") + section_table(kind) +
                            " WHERE playlist_id=?1 AND id NOT IN (SELECT id FROM import_seen WHERE run=?2)");
    stmt.bind(1, playlist_id).bind(2, run);
    stmt.run();
}

// Runs the parse and all batch writes on a thread named "orvane-import";
// the outcome comes back over a one-shot channel.
SectionOutcome run_worker(DbHandle& db, const SectionContext& ctx, ImportPacer& pacer,
                          const std::shared_ptr<ChunkChannel>& channel, Section kind) {
    std::promise<SectionOutcome> promise;
    auto future = promise.get_future();
    // The lambda captures by reference; the join below keeps db, ctx, pacer and channel alive for
    // its whole life.
    std::thread worker([&, promise = std::move(promise)]() mutable {
        name_this_thread("orvane-import");
        try {
            BodyReader reader(channel, pacer.waited());
            switch (kind) {
                case Section::Live:
                    promise.set_value(read_xtream_list<XtreamLiveItem>(reader, db, ctx, pacer, &read_xtream_live_item,
                                                                       live_upsert(ctx.categories_failed)));
                    break;
                case Section::Films:
                    promise.set_value(read_xtream_list<XtreamMovieItem>(
                        reader, db, ctx, pacer, &read_xtream_movie_item, movie_upsert(ctx.categories_failed)));
                    break;
                case Section::Series:
                    promise.set_value(read_xtream_list<XtreamSeriesItem>(
                        reader, db, ctx, pacer, &read_xtream_series_item, series_upsert(ctx.categories_failed)));
                    break;
            }
        } catch (...) {
            // set_exception throws if a value was already set; that failure is swallowed and the
            // earlier outcome stands.
            try {
                promise.set_exception(std::current_exception());
            } catch (...) {
            }
        }
    });
    worker.join();
    try {
        // If the worker ended without setting a value or an exception, get throws future_error,
        // reported as an interrupted import.
        return future.get();
    } catch (const std::future_error&) {
        throw Error("import interrompu");
    }
}

// Films and series name themselves in the errors of the list request and of
// the worker; the live section and database failures of the category write
// and the sweep pass unchanged.
[[noreturn]] void throw_section_error(const SectionSpec& spec, std::exception_ptr error) {
    // Exceptions not derived from std::exception pass through untouched. Example: "timeout" in the
    // films section becomes "Films : timeout".
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (!spec.error_prefix) throw;
        throw Error(std::string(spec.error_prefix) + e.what());
    }
}

// Order: category request (failure tolerated), list request, categories and run marks, worker,
// download finish, then sweep and end of marks before any error is thrown.
SectionOutcome run_section(AppState& state, const XtreamAccount& account, const Playlist& playlist,
                           const SectionSpec& spec, const std::vector<std::string>& prefixes,
                           const std::vector<std::string>& suffixes, const XtreamImportOptions& options) {
    const auto started = mono_now();
    const std::string& pid = playlist.id;
    // A fresh PlaybackBeat stands in when the state has none, so the pacer always gets one.
    auto beat = state.playback ? state.playback : std::make_shared<PlaybackBeat>();
    ImportPacer pacer =
        import_pacer_new(progress_step(pid, spec.stage, spec.message, spec.current, kSteps), state.events, beat);
    if (options.pacer_sleeper) pacer.sleeper = options.pacer_sleeper;

    SectionContext ctx;
    ctx.playlist_id = pid;
    ctx.prefixes = prefixes;
    ctx.suffixes = suffixes;
    std::vector<XtreamCategory> categories;
    try {
        categories = xtream_categories(account, spec.categories_action);
    } catch (const std::exception& e) {
        ctx.categories_failed = true;
        log::warn(log::kSync, "import " + pid + ": " + spec.label + " categories unavailable (" + e.what() +
                                  "), stored adult marks kept");
    }

    std::unique_ptr<StreamedDownload> download;
    try {
        // Opened before anything is written, so a failed list request leaves stored categories and
        // rows of this section unchanged.
        download = xtream_open_list(account, spec.list_action, options.stall);
    } catch (...) {
        throw_section_error(spec, std::current_exception());
    }

    {
        auto conn = state.db->lock();
        // A failed category request keeps the stored categories: the items
        // still point at them.
        if (ctx.categories_failed) categories = stored_categories(*conn, pid, spec.vod_kind);
        else write_categories(*conn, pid, spec.vod_kind, categories);
        ctx.run = begin_import_marks(*conn);
    }
    // Live sections only fill the group lookup; films and series only collect adult category ids.
    for (const auto& c : categories) {
        if (spec.kind == Section::Live) ctx.live_groups.emplace(c.category_id, c.name);
        else if (is_adult_name(c.name)) ctx.adult_categories.insert(c.category_id);
    }

    std::optional<SectionOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = run_worker(*state.db, ctx, pacer, download->channel(), spec.kind);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed download explains a failed parse better than the parser does.
    if (auto download_error = download->finish()) {
        failure = std::make_exception_ptr(Error(*download_error));
        outcome.reset();
    }

    {
        auto conn = state.db->lock();
        std::exception_ptr sweep_error;
        // The sweep needs the whole list read as an array without error; a cut or failed read
        // keeps the rows it never reached.
        if (!failure && outcome && outcome->complete) {
            try {
                sweep_section(*conn, spec.kind, pid, ctx.run);
            } catch (...) {
                sweep_error = std::current_exception();
            }
        }
        // Marks end on every path that gets here, and before a sweep error is rethrown.
        end_import_marks(*conn, ctx.run);
        if (sweep_error) std::rethrow_exception(sweep_error);
    }
    if (failure) throw_section_error(spec, failure);

    // Reached only when run_worker returned and the download finished cleanly, so outcome holds a
    // value.
    if (!outcome->complete) {
        log::warn(log::kSync, "import " + pid + ": " + spec.label +
                                  " answer is not a list; nothing written, stored rows kept");
        return *outcome;
    }
    log_import_step(pid, spec.label, started, outcome->rows, outcome->slept);
    return *outcome;
}

}  // namespace

// Login comes first and throws before anything is stored. Sections run live, films, series; an
// exception from one stops the later ones and the guide source step.
void import_xtream_playlist(AppState& state, const Playlist& playlist, const XtreamImportOptions& options) {
    const XtreamAccount account = xtream_account_of_playlist(state, playlist);
    emit_progress(state.events, playlist.id, "auth", "Connexion au serveur…", 0, kSteps, false, std::nullopt);
    const XtreamAccountInfo info = xtream_login(account);
    {
        auto conn = state.db->lock();
        // Stored under the key "xtream_account:" plus the playlist id, e.g. "xtream_account:p1".
        kv_set(*conn, "xtream_account:" + playlist.id, xtream_account_info_to_json(info).dump());
    }

    std::vector<std::string> prefixes, suffixes;
    // Without settings, channel names are kept as the panel sends them.
    if (state.settings) {
        const Settings settings = settings_snapshot(*state.settings);
        prefixes = settings.channel_name_prefixes_to_remove;
        suffixes = settings.channel_name_suffixes_to_remove;
    }

    const PlaylistPrefs& prefs = playlist.prefs;
    if (prefs.live_enabled) run_section(state, account, playlist, kLive, prefixes, suffixes, options);
    if (prefs.movies_enabled) run_section(state, account, playlist, kFilms, prefixes, suffixes, options);
    if (prefs.series_enabled) run_section(state, account, playlist, kSeries, prefixes, suffixes, options);

    auto conn = state.db->lock();
    if (prefs.provider_epg_enabled) {
        // The source id is the playlist id plus ":provider"; on conflict only url is refreshed, so
        // stored name, enabled and seq stay.
        auto stmt = conn->cached(
            "INSERT INTO epg_sources(id, playlist_id, name, url, enabled, seq) "
            "VALUES(?1,?2,'Fournisseur (Xtream)',?3,1,0) ON CONFLICT(id) DO UPDATE SET url=excluded.url");
        stmt.bind(1, playlist.id + ":provider").bind(2, playlist.id).bind(3, xtream_xmltv_url(account));
        stmt.run();
    }
    // Runs whether or not the provider guide source is enabled.
    sync_manual_epg_source(*conn, playlist.id, playlist.epg_url);
}

}  // namespace orvane
