/*
 * Refreshes the guide of one playlist. refresh_playlist_epg wraps refresh_sources, which picks the
 * due sources with load_enabled_epg_sources and can first wait for playback to end. It then
 * imports each source as portal, address or file, records the result on its epg_sources row and
 * sends progress events. After at least one success it replaces the automatic channel mappings.
 * running_sources is shared by every refresh in the process, and XMLTV imports run their parser on
 * a thread of their own with an ImportPacer that slows the import during playback.
 */
#include "sync/guide_refresh.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "catalogue/fold_name.h"
#include "core/app_state.h"
#include "core/guarded_set.h"
#include "core/db.h"
#include "core/error.h"
#include "core/events.h"
#include "core/kv.h"
#include "core/log.h"
#include "core/pacing.h"
#include "core/runtime.h"
#include "providers/stalker/stalker.h"
#include "settings/settings_store.h"
#include "core/download.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

namespace {

// A source whose url equals this value is fetched from the portal, not downloaded.
constexpr std::string_view kPortalUrl = "portal://epg";
// The limit is measured from started, the start of the refresh, not from the start of the wait.
// 7200 s is the 120 minutes named in the log.
constexpr std::int64_t kWaitLimitSecs = 7200;

// Guide sources whose import runs now, by source id: two refreshes never
// import one source at the same time.
GuardedSet& running_sources() {
    // This is a function-local static, so it is built on first use and shared by all threads.
    static GuardedSet set;
    return set;
}

std::string one_decimal(double seconds) {
    char out[32];
    // The value is rounded to one decimal, so 2.46 becomes "2.5".
    std::snprintf(out, sizeof out, "%.1f", seconds);
    return out;
}

double seconds_since(MonoClock::time_point t) { return std::chrono::duration<double>(mono_now() - t).count(); }

void emit_epg(AppState& state, const std::string& name, const Json& payload) {
    if (!state.events) return;
    state.events->emit(name, payload);
}

Json progress(const std::string& playlist_id, const std::optional<std::string>& source_id, const std::string& stage) {
    Json p = Json::object();
    p["playlistId"] = playlist_id;
    if (source_id) p["sourceId"] = *source_id;
    p["stage"] = stage;
    return p;
}

// The failure of one source: the whole chain for the log, the outermost
// step alone for the row and the page.
struct SourceFailure {
    std::string outer;
    std::string chain;
};

SourceFailure failure_of(const std::exception& e) {
    // An EpgStepError gives its outer step for the row and its full what() for the log. Any other
    // exception uses what() for both.
    if (const auto* step = dynamic_cast<const EpgStepError*>(&e)) return {step->outer(), e.what()};
    return {e.what(), e.what()};
}

struct ImportOutcome {
    EpgImportCounts counts;
    std::chrono::nanoseconds slept{0};
};

// Runs the parser on a worker thread of its own and waits for it.
EpgImportCounts on_import_thread(const std::function<EpgImportCounts()>& parse) {
    std::optional<EpgImportCounts> result;
    std::exception_ptr error;
    // An exception that escaped the thread function would end the program, so it is caught as an
    // exception_ptr and rethrown on the calling thread after join.
    std::thread worker([&] {
        name_this_thread("orvane-import");
        try {
            result = parse();
        } catch (...) {
            error = std::current_exception();
        }
    });
    worker.join();
    if (error) std::rethrow_exception(error);
    if (!result) throw Error("import interrompu");
    return *result;
}

ImportPacer guide_pacer(AppState& state, const std::string& playlist_id, const std::string& source_id) {
    // The callback runs when playback starts or stops during the import, and sends pace "gentle"
    // or null with the import stage.
    ImportPacer pacer(state.playback, [&state, playlist_id, source_id](bool active, const std::optional<std::string>&) {
        log::info(log::kSync, "epg " + source_id + ": " +
                                  (active ? "slowed, playback started" : "back to full speed, playback ended"));
        Json p = progress(playlist_id, source_id, "import");
        p["pace"] = active ? Json("gentle") : Json(nullptr);
        p["done"] = false;
        emit_epg(state, "epg:progress", p);
    });
    pacer.set_heavy(true);
    // A playback already running when the import begins is logged here.
    if (pacer.active()) log::info(log::kSync, "epg " + source_id + ": slowed, playback active");
    return pacer;
}

ImportOutcome import_url(AppState& state, const std::string& playlist_id, const std::string& source_id,
                         const std::string& url, const GuideRefreshOptions& options) {
    ImportPacer pacer = guide_pacer(state, playlist_id, source_id);
    HttpRequest request;
    request.url = url;
    // This caps the whole download at 7200 s. The stall limit in options is a separate limit.
    request.timeout = std::chrono::seconds(7200);
    std::unique_ptr<StreamedDownload> download;
    try {
        download = StreamedDownload::open(state.http, request, options.download_stall);
    } catch (const std::exception& e) {
        // Wrapping the error in EpgStepError puts "download epg" on the row while the log gets the
        // full chain.
        throw EpgStepError("download epg", e);
    }
    const long status = download->head().status;
    // Any status outside 2xx stops the import before parsing. For example, 404 gives "EPG HTTP
    // 404".
    if (status < 200 || status > 299) throw Error("EPG HTTP " + std::to_string(status));
    const EpgImportContext ctx{state.db, source_id, &pacer, state.events, playlist_id};
    std::optional<EpgImportCounts> counts;
    std::exception_ptr parse_error;
    try {
        counts = on_import_thread([&] {
            // The parser reads the body from the download channel on the import thread while the
            // download is still running.
            BodyReader body(download->channel(), pacer.waited());
            return parse_xmltv_download(body, ctx);
        });
    } catch (...) {
        parse_error = std::current_exception();
    }
    // A broken download is the source's error, whatever the parser made of it.
    if (const auto failed = download->finish()) throw EpgStepError("download epg", Error(*failed));
    // *counts below is reached only when neither the download nor the parser failed, so it is set.
    if (parse_error) std::rethrow_exception(parse_error);
    return {*counts, pacer.slept_total()};
}

ImportOutcome import_file(AppState& state, const std::string& playlist_id, const std::string& source_id,
                          const std::string& path) {
    ImportPacer pacer = guide_pacer(state, playlist_id, source_id);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // The message comes from strerror, for a missing file for example.
    if (!file) throw Error(std::strerror(errno));
    const EpgImportContext ctx{state.db, source_id, &pacer, state.events, playlist_id};
    std::optional<EpgImportCounts> counts;
    try {
        counts = on_import_thread([&] { return parse_xmltv_file(file, ctx); });
    } catch (...) {
        // The file is closed on both the error path and the success path.
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return {*counts, pacer.slept_total()};
}

bool fuzzy_flag(AppState& state, const std::string& playlist_id) {
    try {
        auto conn = state.db->lock();
        auto stmt = conn->cached("SELECT prefs_json FROM playlists WHERE id=?1");
        stmt.bind(1, playlist_id);
        // A missing row, NULL prefs or any exception all turn fuzzy matching on.
        if (!stmt.step() || stmt.is_null(0)) return true;
        return parse_playlist_prefs(stmt.text(0)).epg_fuzzy_matching;
    } catch (const std::exception&) {
        return true;
    }
}

void refresh_sources(MonoClock::time_point started, bool wait_for_playback, AppState& state,
                     const std::string& playlist_id, bool force, const GuideRefreshOptions& options) {
    const std::int64_t now = now_unix();
    std::vector<DueEpgSource> due = load_enabled_epg_sources(state, playlist_id, force, now);
    // When nothing is due, this returns without events, and the caller still sends "done".
    if (due.empty()) return;

    const auto playing = [&] { return state.playback && state.playback->current_kind().has_value(); };
    if (wait_for_playback && playing()) {
        const auto wait_start = mono_now();
        bool announced = false;
        // The loop ends when playback stops or 7200 s have passed since started. The "waiting"
        // event is sent only once.
        while (playing() && std::chrono::duration_cast<std::chrono::seconds>(mono_now() - started).count() <
                                kWaitLimitSecs) {
            if (!announced) {
                announced = true;
                log::info(log::kSync, "epg " + playlist_id + ": waiting for the playback to end (at most 120 min)");
                Json p = progress(playlist_id, std::nullopt, "waiting");
                p["pace"] = "waiting";
                p["done"] = false;
                emit_epg(state, "epg:progress", p);
            }
            std::this_thread::sleep_for(options.playback_poll);
        }
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(mono_now() - wait_start).count();
        // The list is read again only after a wait of at least 1 s, with the original now.
        if (waited >= 1) {
            log::info(log::kSync, "epg " + playlist_id + ": waited " + std::to_string(waited) + " s for the playback");
            due = load_enabled_epg_sources(state, playlist_id, force, now);
        }
    }

    bool any_success = false;
    for (const DueEpgSource& source : due) {
        // insert fails when another refresh is importing this id, and the source is then skipped
        // without any event.
        if (!running_sources().insert(source.id)) continue;
        // The guard removes the id on every way out of this iteration, including exceptions from
        // the database updates below.
        struct Leave {
            const std::string& id;
            ~Leave() { running_sources().erase(id); }
        } leave{source.id};

        const auto t0 = mono_now();
        Json download = progress(playlist_id, source.id, "download");
        download["done"] = false;
        emit_epg(state, "epg:progress", download);

        std::optional<ImportOutcome> outcome;
        std::optional<SourceFailure> failure;
        try {
            // The portal url is checked first, then any other non-empty url, then the file, so a
            // url wins over file_path. An empty url falls through to the file.
            if (source.url && *source.url == kPortalUrl) {
                // The portal path has no pacer, so slept is zero.
                outcome = ImportOutcome{refresh_portal_source(state, playlist_id, source.id), {}};
            } else if (source.url && !source.url->empty()) {
                outcome = import_url(state, playlist_id, source.id, *source.url, options);
            } else if (source.file_path && !source.file_path->empty()) {
                outcome = import_file(state, playlist_id, source.id, *source.file_path);
            } else {
                throw Error("source EPG sans URL ni fichier");
            }
        } catch (const std::exception& e) {
            failure = failure_of(e);
        }

        if (outcome) {
            const double slept = std::chrono::duration<double>(outcome->slept).count();
            log::info(log::kSync, "epg " + source.id + ": " + std::to_string(outcome->counts.channels) + " channels, " +
                                      std::to_string(outcome->counts.programmes) + " programmes in " +
                                      one_decimal(seconds_since(t0)) + " s" +
                                      (outcome->slept.count() > 0
                                           ? ", slowed for playback (" + one_decimal(slept) + " s of rests)"
                                           : std::string()));
            auto conn = state.db->lock();
            auto stmt = conn->cached(
                "UPDATE epg_sources SET last_update=?2, last_error=NULL, channels_count=?3, programs_count=?4 WHERE id=?1");
            stmt.bind(1, source.id).bind(2, now_unix()).bind(3, outcome->counts.channels);
            stmt.bind(4, outcome->counts.programmes);
            stmt.run();
            any_success = true;
        } else {
            log::warn(log::kSync, "epg " + source.id + ": failed after " + one_decimal(seconds_since(t0)) + " s (" +
                                      failure->chain + ")");
            {
                auto conn = state.db->lock();
                auto stmt = conn->cached("UPDATE epg_sources SET last_error=?2 WHERE id=?1");
                // Only last_error changes, so last_update and the counts keep their old values and
                // the source stays due.
                stmt.bind(1, source.id).bind(2, failure->outer);
                stmt.run();
            }
            Json p = progress(playlist_id, source.id, "error");
            p["error"] = failure->outer;
            p["done"] = true;
            emit_epg(state, "epg:progress", p);
        }
    }
    // Without any success, the existing mappings are left as they are.
    if (!any_success) return;

    const bool fuzzy = fuzzy_flag(state, playlist_id);
    auto conn = state.db->lock();
    // Only automatic mappings (manual=0) of this playlist's live channels are deleted before
    // auto_map_epg rebuilds them. Manual mappings stay.
    auto clear = conn->cached(
        "DELETE FROM epg_mappings WHERE manual=0 AND live_channel_id IN (SELECT id FROM live_channels WHERE playlist_id=?1)");
    clear.bind(1, playlist_id);
    clear.run();
    const std::int64_t mapped = auto_map_epg(*conn, playlist_id, fuzzy);
    log::info(log::kSync, "epg auto-mapped " + std::to_string(mapped) + " channels for " + playlist_id);
}

}  // namespace

std::vector<DueEpgSource> load_enabled_epg_sources(AppState& state, const std::string& playlist_id, bool force,
                                                   std::int64_t now) {
    const Settings settings = settings_snapshot(*state.settings);
    // The setting is clamped to at least 1 hour, so 0 gives 3600 s and 24 gives 86400 s.
    const std::int64_t interval = std::max<std::int64_t>(settings.epg_update_interval_hours, 1) * 3600;
    std::vector<DueEpgSource> all;
    {
        auto conn = state.db->lock();
        auto stmt = conn->cached(
            "SELECT id, url, file_path, last_update FROM epg_sources WHERE playlist_id=?1 AND enabled=1 ORDER BY seq");
        stmt.bind(1, playlist_id);
        while (stmt.step()) all.push_back({stmt.text(0), stmt.opt_text(1), stmt.opt_text(2), stmt.opt_int64(3)});
    }
    std::vector<DueEpgSource> due;
    for (auto& source : all) {
        // A source that was never updated is always due.
        if (source.last_update) {
            const std::int64_t last = *source.last_update;
            // A last_update later than now is skipped, even with force.
            if (last > now) continue;
            const std::int64_t elapsed = now_unix() - last;
            // A portal source waits at least 600 s even with force. Without force it waits
            // min(interval, 6 h): an interval of 24 h gives 21600 s, and 2 h gives 7200 s.
            if (source.url && *source.url == kPortalUrl) {
                if (elapsed < 600) continue;
                if (!force && elapsed < std::min<std::int64_t>(interval, 21600)) continue;
            } else if (!force && elapsed < interval) {
                continue;
            }
        }
        due.push_back(std::move(source));
    }
    return due;
}

void refresh_playlist_epg(MonoClock::time_point started, bool wait_for_playback, AppState& state,
                          const std::string& playlist_id, bool force, const GuideRefreshOptions& options) {
    // The page waits for "done" and "epg:updated" whatever happened, also
    // when a database step ended the refresh.
    std::optional<std::string> error;
    // Only failures outside the single sources reach here, and they are rethrown as a plain Error
    // after both events have been sent.
    try {
        refresh_sources(started, wait_for_playback, state, playlist_id, force, options);
    } catch (const std::exception& e) {
        error = e.what();
        log::warn(log::kSync, "epg " + playlist_id + ": refresh failed (" + *error + ")");
    }
    Json done = progress(playlist_id, std::nullopt, "done");
    done["done"] = true;
    if (error) done["error"] = *error;
    emit_epg(state, "epg:progress", done);
    emit_epg(state, "epg:updated", Json{{"playlistId", playlist_id}});
    if (error) throw Error(*error);
}

EpgImportCounts refresh_portal_source(AppState& state, const std::string& playlist_id, const std::string& source_id) {
    std::optional<std::string> server_url, mac, token;
    {
        auto conn = state.db->lock();
        auto stmt = conn->cached("SELECT server_url, mac_address FROM playlists WHERE id=?1");
        stmt.bind(1, playlist_id);
        // A playlist without a row stops the portal refresh here.
        if (!stmt.step()) throw Error("Query returned no rows");
        server_url = stmt.opt_text(0);
        mac = stmt.opt_text(1);
        // A token that cannot be read counts as absent, which forces a handshake below.
        try {
            token = kv_get(*conn, stalker_token_key(playlist_id));
        } catch (const std::exception&) {
            token.reset();
        }
    }
    if (!server_url || server_url->empty()) throw Error("missing portal url");
    if (!mac || mac->empty()) throw Error("missing MAC address");

    StalkerClient client = stalker_client_new(*server_url, *mac, state.http_noredirect);
    // A stored token is tried first, and a handshake is done only when there is none.
    if (token) client.token = token;
    else stalker_authenticate(client);

    std::optional<std::map<std::string, std::vector<SProgram>>> answer;
    try {
        // A thrown error becomes an absent answer, so it is retried once below.
        answer = stalker_epg_info(client, 12);
    } catch (const std::exception&) {
        answer.reset();
    }
    // After the new handshake, the guide is fetched again only if the answer was absent. An empty
    // map is stored as it is, which removes the source's old rows and writes none. Failing to save
    // the new token is ignored. An error from the second fetch propagates.
    if (!answer || answer->empty()) {
        // A refused or outdated token: one new handshake, kept for next time.
        stalker_authenticate(client);
        if (client.token) {
            try {
                auto conn = state.db->lock();
                kv_set(*conn, stalker_token_key(playlist_id), *client.token);
            } catch (const std::exception&) {
            }
        }
        if (!answer) answer = stalker_epg_info(client, 12);
    }
    return store_portal_epg(*state.db, source_id, playlist_id, *answer);
}

EpgImportCounts store_portal_epg(DbHandle& db, const std::string& source_id, const std::string& playlist_id,
                                 const std::map<std::string, std::vector<SProgram>>& guide) {
    auto conn = db.lock();
    // The names are read before the transaction and map stream_id to name.
    std::map<std::string, std::string> names;
    {
        auto stmt = conn->cached("SELECT stream_id, name FROM live_channels WHERE playlist_id=?1");
        stmt.bind(1, playlist_id);
        while (stmt.step()) names.emplace(stmt.text(0), stmt.text(1));
    }
    // The old programmes and channels are deleted and the new ones written inside one transaction,
    // committed only after the last insert.
    Transaction tx(*conn);
    for (const char* sql : {"DELETE FROM epg_programs WHERE source_id=?1", "DELETE FROM epg_channels WHERE source_id=?1"}) {
        auto stmt = conn->cached(sql);
        stmt.bind(1, source_id);
        stmt.run();
    }
    auto put_channel = conn->cached(
        "INSERT OR REPLACE INTO epg_channels(source_id, channel_id, display_name, name_folded, icon) "
        "VALUES(?1,?2,?3,?4,NULL)");
    auto put_programme = conn->cached(
        "INSERT INTO epg_programs(source_id, channel_id, start, stop, title, subtitle, description, category, icon, "
        "episode_num, rating) VALUES(?1,?2,?3,?4,?5,NULL,?6,?7,NULL,NULL,NULL)");
    // Empty descriptions and categories are stored as NULL.
    const auto or_null = [](const std::string& s) { return s.empty() ? std::optional<std::string>() : s; };
    EpgImportCounts counts;
    for (const auto& [channel_id, programmes] : guide) {
        const auto named = names.find(channel_id);
        // A guide channel with no live channel of that stream_id uses its own id as its name.
        const std::string& name = named != names.end() ? named->second : channel_id;
        put_channel.bind(1, source_id).bind(2, channel_id).bind(3, name).bind(4, fold_name(name));
        put_channel.run();
        // reset lets the cached statement be bound again for the next row.
        put_channel.reset();
        ++counts.channels;
        for (const SProgram& p : programmes) {
            // Programmes with no name or no positive length are skipped and not counted. For
            // example, start 1000 with stop 1000 is skipped.
            if (p.name.empty() || p.start_timestamp >= p.stop_timestamp) continue;
            put_programme.bind(1, source_id).bind(2, channel_id).bind(3, p.start_timestamp).bind(4, p.stop_timestamp);
            put_programme.bind(5, p.name).bind(6, or_null(p.descr)).bind(7, or_null(p.category));
            put_programme.run();
            put_programme.reset();
            ++counts.programmes;
        }
    }
    tx.commit();
    return counts;
}

}  // namespace orvane
