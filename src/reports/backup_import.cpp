// The backup import: puts the file's settings in force and writes its
// playlists, favourites, guide sources and key-value rows over the
// database's. Only an unreadable file or a foreign one is an error; past that
// check every element that does not fit is skipped.
#include <limits>

#include "core/app_state.h"
#include "core/db.h"
#include "core/kv.h"
#include "core/log.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

namespace {

constexpr const char* kNotABackup = "Ce fichier n'est pas une sauvegarde Orvane Player";
// A backup holds settings, playlists and small shared state: far below this.
// Anything larger is refused while it is read, before it is parsed (a parsed
// document takes many times its size in memory).
constexpr std::size_t kMaxBackupBytes = 16u * 1024 * 1024;
// The deepest object of a real backup is a few levels down.
constexpr int kMaxBackupDepth = 64;

std::string read_backup_file(const std::filesystem::path& path) {
    try {
        return read_file_limited(path, kMaxBackupBytes);
    } catch (const FileTooLarge&) {
        throw Error("Fichier trop volumineux pour une sauvegarde");
    }
}

const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A JSON integer that fits in 64 signed bits.
std::optional<std::int64_t> int64_member(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// A profile id as the profiles area makes them: 1 to 24 digits or lower-case
// ASCII letters.
bool is_profile_id(const std::string& id) {
    if (id.empty() || id.size() > 24) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// Runs one element's statement; its failure loses that element only.
template <typename Run>
void ignoring_failure(Run run) {
    try {
        run();
    } catch (const std::exception&) {
    }
}

void restore_settings(AppState& state, const Json& document) {
    const Json* value = member(document, "settings");
    if (!value) return;
    Settings restored;
    try {
        restored = settings_from_json_value(*value);
    } catch (const std::exception&) {
        // The reader's text may quote a value of the file: not logged.
        log::warn(log::kCore, "backup import: the file's settings do not read; settings left unchanged");
        return;
    }
    try {
        replace_settings(*state.settings, std::move(restored));
    } catch (const std::exception& e) {
        // The record is in force in memory; only its file could not be saved.
        log::warn(log::kCore, std::string("backup import: settings not saved: ") + e.what());
    }
}

std::vector<std::string> restore_playlists(Connection& conn, const Json& document) {
    std::vector<std::string> ids;
    const Json* list = member(document, "playlists");
    if (!list || !list->is_array()) return ids;
    for (const Json& element : *list) {
        Playlist p;
        try {
            p = playlist_from_value(element);
        } catch (const std::exception&) {
            continue;
        }
        ignoring_failure([&] {
            auto stmt = conn.cached(
                "INSERT OR REPLACE INTO playlists(id, name, kind, server_url, username, password, m3u_url, "
                "m3u_path, epg_url, mac_address, user_agent, added_at, sort_order, prefs_json) "
                "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)");
            stmt.bind(1, p.id).bind(2, p.name).bind(3, p.kind).bind(4, p.server_url).bind(5, p.username);
            stmt.bind(6, p.password).bind(7, p.m3u_url).bind(8, p.m3u_path).bind(9, p.epg_url);
            stmt.bind(10, p.mac_address).bind(11, p.user_agent).bind(12, p.added_at).bind(13, p.sort_order);
            stmt.bind(14, playlist_prefs_to_json(p.prefs));
            stmt.run();
        });
        ids.push_back(p.id);
    }
    return ids;
}

void restore_favorites(Connection& conn, const Json& document) {
    const Json* list = member(document, "favorites");
    if (!list || !list->is_array()) return;
    for (const Json& element : *list) {
        if (!element.is_object()) continue;
        std::string profile = "main";
        if (auto id = text_member(element, "profileId"); id && is_profile_id(*id)) profile = *id;
        ignoring_failure([&] {
            auto stmt = conn.cached(
                "INSERT OR IGNORE INTO favorites(item_id, kind, playlist_id, added_at, sort_order, profile_id) "
                "VALUES(?1,?2,?3,?4,?5,?6)");
            stmt.bind(1, text_member(element, "itemId")).bind(2, text_member(element, "kind"));
            stmt.bind(3, text_member(element, "playlistId")).bind(4, int64_member(element, "addedAt"));
            stmt.bind(5, int64_member(element, "sortOrder")).bind(6, profile);
            stmt.run();
        });
    }
}

void restore_epg_sources(Connection& conn, const Json& document) {
    const Json* list = member(document, "epgSources");
    if (!list || !list->is_array()) return;
    for (const Json& element : *list) {
        if (!element.is_object()) continue;
        ignoring_failure([&] {
            auto stmt = conn.cached(
                "INSERT OR IGNORE INTO epg_sources(id, playlist_id, name, url, enabled, seq) "
                "VALUES(?1,?2,?3,?4,?5,0)");
            stmt.bind(1, text_member(element, "id")).bind(2, text_member(element, "playlistId"));
            stmt.bind(3, text_member(element, "name")).bind(4, text_member(element, "url"));
            stmt.bind(5, int64_member(element, "enabled").value_or(1));
            stmt.run();
        });
    }
}

void restore_kv(Connection& conn, const Json& document) {
    const Json* list = member(document, "kv");
    if (!list || !list->is_array()) return;
    for (const Json& element : *list) {
        if (!element.is_object()) continue;
        auto key = text_member(element, "key");
        auto value = text_member(element, "value");
        if (!key || !value) continue;
        ignoring_failure([&] { kv_set(conn, *key, *value); });
    }
}

}  // namespace

std::vector<std::string> backup_import(AppState& state, const std::filesystem::path& path) {
    const std::string text = read_backup_file(path);
    const Json document = parse_json(text, kMaxBackupDepth);
    const Json* app = document.is_object() ? member(document, "app") : nullptr;
    if (!app || !app->is_string() || (*app != "OrvanePlayer" && *app != "KorvaLink")) throw Error(kNotABackup);

    // The settings go first, under the settings lock alone.
    restore_settings(state, document);

    auto conn = state.db->lock();
    // One transaction: the restore is quick, and an interrupted one leaves
    // the database as it was rather than half restored. A failing element
    // only fails its own statement.
    Transaction tx(*conn);
    std::vector<std::string> ids = restore_playlists(*conn, document);
    restore_favorites(*conn, document);
    restore_epg_sources(*conn, document);
    restore_kv(*conn, document);
    // Kept for later: these refer to channels that exist only once the
    // restored playlists have been imported again.
    const Json* mappings = member(document, "epgMappings");
    ignoring_failure([&] {
        kv_set(*conn, "pending_epg_mappings",
               (mappings ? *mappings : Json::array()).dump(-1, ' ', false, Json::error_handler_t::replace));
    });
    tx.commit();
    return ids;
}

}  // namespace orvane
