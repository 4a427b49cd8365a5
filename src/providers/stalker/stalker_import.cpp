// The catalogue import of one Stalker portal playlist: handshake, live
// genres and channels in one transaction with the sweep, guide sources and
// the portal guide, then film and series categories with the first page of
// every list fetched ahead.
#include <thread>
#include <unordered_map>

#include "catalogue/fold_name.h"
#include "core/import_marks.h"
#include "core/app_state.h"
#include "core/db.h"
#include "core/error.h"
#include "core/kv.h"
#include "core/log.h"
#include "epg/epg.h"
#include "providers/stalker/limited_tasks.h"
#include "providers/stalker/stalker.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "catalogue/channel_names.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"
#include "core/download.h"
#include "core/progress.h"

namespace orvane {
namespace {

// Log target under which prefetch warnings are written, so they group with the other list-fetching
// messages.
constexpr std::string_view kListsTarget = "korvalink_lib::stalker_lists";
// At most eight first-page requests run at the same time through LimitedTasks during the prefetch.
constexpr std::size_t kPrefetchAtOnce = 8;
// Pause taken after each prefetched list while playback is running, so the import competes less
// with the stream.
constexpr std::chrono::milliseconds kPrefetchRest{200};

// One VOD pass of the import. kind is stored in vod_categories and list keys, portal_type is sent
// as the portal "type" for get_categories, and stage, message and current feed the progress step
// counted out of 6.
struct Section {
    const char* kind;
    const char* portal_type;
    const char* stage;
    const char* message;
    std::uint64_t current;
};

const Section kFilms{"movie", "vod", "movie", "Chargement des films…", 3};
const Section kSeries{"series", "series", "series", "Chargement des séries…", 4};

// True only when a playback object exists and it reports a current kind. It paces progress events,
// triggers the prefetch pause and decides whether the guide is deferred.
bool playback_active(AppState& state) {
    return state.playback && current_playback_kind(*state.playback).has_value();
}

// A non-array answer gives an empty list. Unreadable elements are skipped, and an id of "*" is
// dropped because list keys use "*" to mean the unfiltered list.
std::vector<PortalGenre> read_genres(const Json& js) {
    std::vector<PortalGenre> out;
    if (!js.is_array()) return out;
    for (const auto& element : js)
        if (auto g = read_portal_genre(element); g && g->id != "*") out.push_back(std::move(*g));
    return out;
}

std::string logo_base(const std::optional<std::string>& server_url) {
    if (!server_url) return {};
    std::string base = *server_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    while (base.size() >= 2 && base.compare(base.size() - 2, 2, "/c") == 0) base.resize(base.size() - 2);
    return base;
}

std::optional<std::string> channel_logo(const PortalChannel& ch, const std::string& base) {
    if (!ch.logo) return std::nullopt;
    if (ch.logo->rfind("http", 0) == 0) return ch.logo;
    return base + "/stalker_portal/misc/logos/320/" + *ch.logo;
}

// Genres absent (the request failed): the stored ones stay and still name
// the channels' groups.
void write_live(Connection& conn, const Playlist& playlist, const std::optional<std::vector<PortalGenre>>& genres,
                const std::vector<PortalChannel>& channels, const Settings& settings) {
    // The run number tags every channel written below in import_seen, so the sweep can delete what
    // this import did not see. It is taken before the transaction opens.
    const std::int64_t run = begin_import_marks(conn);
    // Deletes, upserts and the sweep all commit together at the end, so removals only land along
    // with the new rows.
    Transaction tx(conn);
    std::unordered_map<std::string, std::string> titles;
    if (genres) {
        // Portal genres replace the stored ones wholesale, and seq keeps the portal's order.
        auto del = conn.cached("DELETE FROM live_categories WHERE playlist_id=?1");
        del.bind(1, playlist.id);
        del.run();
        for (std::size_t i = 0; i < genres->size(); ++i) {
            auto s = conn.cached(
                "INSERT OR REPLACE INTO live_categories(playlist_id, category_id, name, parent_id, seq) "
                "VALUES(?1,?2,?3,NULL,?4)");
            s.bind(1, playlist.id).bind(2, (*genres)[i].id).bind(3, (*genres)[i].title).bind(4, i);
            s.run();
        }
        // Genre id to title, used below to fill each channel's group name.
        for (const auto& g : *genres) titles[g.id] = g.title;
    } else {
        // Without fresh genres, the stored category names still give the channels their groups.
        auto s = conn.cached("SELECT category_id, name FROM live_categories WHERE playlist_id=?1");
        s.bind(1, playlist.id);
        while (s.step()) titles[s.text(0)] = s.text(1);
    }

    const std::string base = logo_base(playlist.server_url);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const PortalChannel& ch = channels[i];
        // The row id joins the playlist id and the portal id. This keeps ids from clashing between
        // playlists and keeps them stable, so a re-import updates the same row.
        const std::string id = playlist.id + "::" + ch.id;
        const std::string name = clean_channel_name(ch.name, settings.channel_name_prefixes_to_remove,
                                                    settings.channel_name_suffixes_to_remove);
        std::optional<std::string> group;
        // A genre id with no known title leaves group_name null, while category_id still stores
        // the raw genre id.
        if (ch.tv_genre_id)
            if (auto it = titles.find(*ch.tv_genre_id); it != titles.end()) group = it->second;
        Json extra = Json::object();
        extra["cmd"] = ch.cmd;
        // On conflict, is_adult, playlist_id and stream_id are left untouched, so an existing row
        // keeps its stored adult flag. New rows get 0.
        auto s = conn.cached(
            "INSERT INTO live_channels(id, playlist_id, stream_id, name, name_folded, logo, category_id, group_name, "
            "epg_channel_id, stream_url, tv_archive, tv_archive_duration, is_adult, channel_number, seq, extra_json) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16) "
            "ON CONFLICT(id) DO UPDATE SET name=excluded.name, name_folded=excluded.name_folded, logo=excluded.logo, "
            "category_id=excluded.category_id, group_name=excluded.group_name, "
            "epg_channel_id=excluded.epg_channel_id, stream_url=excluded.stream_url, "
            "tv_archive=excluded.tv_archive, tv_archive_duration=excluded.tv_archive_duration, "
            "channel_number=excluded.channel_number, seq=excluded.seq, extra_json=excluded.extra_json");
        s.bind(1, id).bind(2, playlist.id).bind(3, ch.id).bind(4, name).bind(5, fold_name(name));
        s.bind(6, channel_logo(ch, base)).bind(7, ch.tv_genre_id).bind(8, group).bind(9, ch.id).bind(10, ch.cmd);
        s.bind(11, ch.tv_archive ? 1 : 0).bind(12, ch.tv_archive_days).bind(13, 0).bind(14, ch.number);
        s.bind(15, i).bind(16, extra.dump());
        s.run();
        // OR IGNORE lets a channel id that appears twice in the portal list be marked once. The
        // second upsert of that id wins.
        auto seen = conn.cached("INSERT OR IGNORE INTO import_seen(run, id) VALUES(?1, ?2)");
        seen.bind(1, run).bind(2, id);
        seen.run();
    }
    {
        // Deletes this playlist's channels that were not marked in this run. An empty but
        // well-formed channel list therefore removes every channel.
        auto sweep = conn.cached(
            "DELETE FROM live_channels WHERE playlist_id=?1 AND id NOT IN (SELECT id FROM import_seen WHERE run=?2)");
        sweep.bind(1, playlist.id).bind(2, run);
        sweep.run();
    }
    {
        // Drops this run's marks so import_seen does not grow from one import to the next.
        auto end = conn.cached("DELETE FROM import_seen WHERE run=?1");
        end.bind(1, run);
        end.run();
    }
    tx.commit();
}

// Replaces the categories of one kind in one transaction. An empty list clears them.
void write_categories(Connection& conn, const std::string& playlist_id, const char* kind,
                      const std::vector<PortalGenre>& categories) {
    Transaction tx(conn);
    {
        auto del = conn.cached("DELETE FROM vod_categories WHERE playlist_id=?1 AND kind=?2");
        del.bind(1, playlist_id).bind(2, kind);
        del.run();
    }
    for (std::size_t i = 0; i < categories.size(); ++i) {
        auto s = conn.cached(
            "INSERT OR REPLACE INTO vod_categories(playlist_id, kind, category_id, name, parent_id, seq) "
            "VALUES(?1,?2,?3,?4,NULL,?5)");
        s.bind(1, playlist_id).bind(2, kind).bind(3, categories[i].id).bind(4, categories[i].title).bind(5, i);
        s.run();
    }
    tx.commit();
}

void prefetch_section(AppState& state, const StalkerClient& client, const Playlist& playlist, const Section& section,
                      const std::vector<PortalGenre>& categories, const StalkerImportOptions& options) {
    // The unfiltered list comes first, then one key per category. All use "added_desc", which
    // stalker_list_key turns into the "added" sort.
    std::vector<StalkerListKey> keys;
    keys.push_back(stalker_list_key(section.kind, std::nullopt, std::string("added_desc"), std::nullopt));
    for (const auto& c : categories)
        if (c.id != "*") keys.push_back(stalker_list_key(section.kind, c.id, std::string("added_desc"), std::nullopt));

    // Counts the lists for the "done/total" progress text.
    const std::uint64_t total = keys.size();
    std::uint64_t done = 0;
    // The client is captured by value. Each task fetches page 1 only, with at most kPrefetchAtOnce
    // running, and next() yields each outcome until all keys are done.
    stalker_detail::LimitedTasks<StalkerListKey, VodPage> tasks(
        keys, kPrefetchAtOnce, [client](const StalkerListKey& key) { return stalker_vod_page(client, key, 1); });
    while (auto outcome = tasks.next()) {
        const StalkerListKey& key = outcome->input;
        const std::string where = std::string("stalker prefetch ") + section.kind + " " + key.category + ": ";
        // Failed fetches and failed stores are only logged, so one bad list never stops the
        // import.
        if (outcome->abnormal) {
            log::warn(kListsTarget, "stalker prefetch: " + *outcome->abnormal);
        } else if (outcome->error) {
            log::warn(kListsTarget, where + outcome->error->what());
        } else {
            try {
                // Each page gets its own lock and transaction, so the database is held only while
                // one page is written.
                auto conn = state.db->lock();
                Transaction tx(*conn);
                store_stalker_page(*conn, playlist.id, key, 1, outcome->value->items, outcome->value->total_items,
                                   outcome->value->page_size);
                tx.commit();
            } catch (const std::exception& e) {
                log::warn(kListsTarget, where + e.what());
            }
        }
        // Failures count as done too, so the progress always reaches total.
        ++done;
        const bool slowed = playback_active(state);
        emit_step_with_pace(progress_step(playlist.id, section.stage,
                                          std::string(section.message) + " " + std::to_string(done) + "/" +
                                              std::to_string(total),
                                          section.current, 6),
                            state.events, slowed);
        // A caller-supplied sleeper replaces the real sleep when one is given.
        if (slowed) {
            if (options.sleeper) options.sleeper(kPrefetchRest);
            else std::this_thread::sleep_for(kPrefetchRest);
        }
    }
}

}  // namespace

// Order: handshake, live genres and channels, guide sources and the portal guide, the
// playlist:updated event, then films and series. A missing URL or MAC throws before any request is
// made.
void import_stalker_playlist(AppState& state, const Playlist& playlist, bool defer_guide,
                             const StalkerImportOptions& options) {
    if (!playlist.server_url) throw Error("missing portal url");
    if (!playlist.mac_address) throw Error("missing MAC address");
    StalkerClient client = stalker_client_new(*playlist.server_url, *playlist.mac_address, state.http_noredirect);

    emit_progress(state.events, playlist.id, "auth", "Connexion au portail…", 0, 4, false, std::nullopt);
    stalker_authenticate(client);
    // The token is stored in kv so that ensure_stalker_list can reuse it without a new handshake.
    if (client.token) {
        auto conn = state.db->lock();
        kv_set(*conn, stalker_token_key(playlist.id), *client.token);
    }

    emit_step_with_pace(progress_step(playlist.id, "live", "Chargement des chaînes…", 1, 4), state.events,
                        playback_active(state));
    // Stays empty when get_genres throws Error, and write_live then keeps the stored categories.
    // Other exception types propagate.
    std::optional<std::vector<PortalGenre>> genres;
    try {
        genres = read_genres(stalker_call(client, {{"type", "itv"}, {"action", "get_genres"}}));
    } catch (const Error& e) {
        log::warn(log::kSync, "import " + playlist.id + ": portal genres unavailable (" + e.what() +
                                  "), stored categories kept");
    }
    // A failure here aborts the import before any live table is touched.
    const Json all = stalker_call(client, {{"type", "itv"}, {"action", "get_all_channels"}});
    // Anything but a channel list is not a complete read: nothing is swept.
    const Json* data = nullptr;
    if (all.is_object())
        if (auto it = all.find("data"); it != all.end() && it->is_array()) data = &*it;
    // Throwing before write_live leaves the stored channels untouched, since no sweep runs.
    if (!data) throw Error("Stalker portal: channel list unreadable (no data list in the answer)");
    std::vector<PortalChannel> channels;
    // Elements that read_portal_channel cannot read are skipped.
    for (const auto& element : *data)
        if (auto ch = read_portal_channel(element)) channels.push_back(std::move(*ch));
    // A snapshot of the settings is taken, so the name cleaning uses one consistent set of
    // prefixes and suffixes for the whole list.
    const Settings settings = settings_snapshot(*state.settings);
    {
        auto conn = state.db->lock();
        write_live(*conn, playlist, genres, channels, settings);
    }
    {
        auto conn = state.db->lock();
        sync_manual_epg_source(*conn, playlist.id, playlist.epg_url);
    }

    // The provider guide source has id "<playlist>:provider". On conflict only its url is updated,
    // so a stored enabled flag, name and seq are kept.
    if (playlist.prefs.provider_epg_enabled) {
        {
            auto conn = state.db->lock();
            auto s = conn->cached(
                "INSERT INTO epg_sources(id, playlist_id, name, url, enabled, seq) "
                "VALUES(?1,?2,'Fournisseur (portail)','portal://epg',1,0) ON CONFLICT(id) DO UPDATE SET url=excluded.url");
            s.bind(1, playlist.id + ":provider").bind(2, playlist.id);
            s.run();
        }
        // The guide is deferred only when the caller allows it and playback is running right now.
        if (defer_guide && playback_active(state)) {
            log::info(log::kSync, "import " + playlist.id + ": portal guide left for after the playback");
        } else {
            emit_progress(state.events, playlist.id, "epg", "Chargement du guide…", 2, 5, false, std::nullopt);
            try {
                // refresh_guide is optional, and its errors are logged rather than rethrown, so a
                // guide failure does not fail the import.
                if (options.refresh_guide) options.refresh_guide(playlist.id, true);
            } catch (const std::exception& e) {
                log::warn(log::kSync, std::string("portal epg: ") + e.what());
            }
        }
    }

    // Sent before the VOD passes, so listeners can show the new live data while films and series
    // are still loading.
    state.events->emit("playlist:updated", Json{{"playlistId", playlist.id}});

    {
        auto conn = state.db->lock();
        // Removing the page records makes every cached list page stale with an unknown total, so
        // fill_stalker_pages fetches them again.
        auto s = conn->cached("DELETE FROM stalker_pages WHERE playlist_id=?1");
        s.bind(1, playlist.id);
        s.run();
    }

    for (const Section* section : {&kFilms, &kSeries}) {
        const bool enabled = section == &kFilms ? playlist.prefs.movies_enabled : playlist.prefs.series_enabled;
        if (!enabled) continue;
        emit_step_with_pace(progress_step(playlist.id, section->stage, section->message, section->current, 6),
                            state.events, playback_active(state));
        std::vector<PortalGenre> categories;
        // If the categories cannot be fetched, that section keeps its stored categories and gets
        // no prefetch.
        try {
            categories = read_genres(stalker_call(client, {{"type", section->portal_type}, {"action", "get_categories"}}));
        } catch (const Error&) {
            continue;  // this section's categories stay as they were
        }
        {
            auto conn = state.db->lock();
            // Categories are written under a short lock that is released before the prefetch takes
            // its own locks.
            write_categories(*conn, playlist.id, section->kind, categories);
        }
        prefetch_section(state, client, playlist, *section, categories, options);
    }
}

}  // namespace orvane
