// The backup export: the installation's configuration as one JSON document
// (also the device-sync file), members sorted at every depth.
#include "core/app_state.h"
#include "core/clock.h"
#include "core/db.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

namespace {

Json opt_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The playlist as the file carries it: the credentials as stored, the counts
// 0, nothing of the import's own bookkeeping.
Json backup_playlist(const Playlist& p) {
    Json o = Json::object();
    o["addedAt"] = p.added_at;
    o["epgUrl"] = opt_text(p.epg_url);
    o["id"] = p.id;
    o["kind"] = p.kind;
    o["lastError"] = opt_text(p.last_error);
    o["liveCount"] = 0;
    o["m3uPath"] = opt_text(p.m3u_path);
    o["m3uUrl"] = opt_text(p.m3u_url);
    o["macAddress"] = opt_text(p.mac_address);
    o["movieCount"] = 0;
    o["name"] = p.name;
    o["password"] = opt_text(p.password);
    o["prefs"] = playlist_prefs_to_value(p.prefs);
    o["seriesCount"] = 0;
    o["serverUrl"] = opt_text(p.server_url);
    o["sortOrder"] = p.sort_order;
    o["updatedAt"] = p.updated_at ? Json(*p.updated_at) : Json(nullptr);
    o["userAgent"] = opt_text(p.user_agent);
    o["username"] = opt_text(p.username);
    return o;
}

// A column that must hold text or an integer; a NULL there leaves the row out.
struct RowSkipped {};

Json text_of(const Statement& row, int column) {
    if (row.is_null(column)) throw RowSkipped{};
    return row.text(column);
}
Json int_of(const Statement& row, int column) {
    if (row.is_null(column)) throw RowSkipped{};
    return row.int64(column);
}
Json opt_text_of(const Statement& row, int column) {
    return row.is_null(column) ? Json(nullptr) : Json(row.text(column));
}

// Runs a query and maps each row. A failure to prepare or to step fails the
// export with the database's text; a row that does not map is left out.
template <typename MapRow>
Json collect_rows(Connection& conn, std::string_view sql, MapRow map_row) {
    Statement stmt = conn.prepare(sql);
    Json rows = Json::array();
    while (stmt.step()) {
        try {
            rows.push_back(map_row(stmt));
        } catch (const RowSkipped&) {
        }
    }
    return rows;
}

}  // namespace

void backup_export(AppState& state, const std::filesystem::path& path) {
    auto conn = state.db->lock();

    Json playlists = collect_rows(*conn, "SELECT * FROM playlists", [](const Statement& row) {
        try {
            return backup_playlist(playlist_from_row(row));
        } catch (const std::exception&) {
            throw RowSkipped{};
        }
    });
    Json favorites = collect_rows(
        *conn, "SELECT item_id, kind, playlist_id, added_at, sort_order, profile_id FROM favorites",
        [](const Statement& row) {
            Json o = Json::object();
            o["addedAt"] = int_of(row, 3);
            o["itemId"] = text_of(row, 0);
            o["kind"] = text_of(row, 1);
            o["playlistId"] = text_of(row, 2);
            o["profileId"] = text_of(row, 5);
            o["sortOrder"] = int_of(row, 4);
            return o;
        });
    Json epg_sources =
        collect_rows(*conn, "SELECT id, playlist_id, name, url, enabled FROM epg_sources", [](const Statement& row) {
            Json o = Json::object();
            o["enabled"] = int_of(row, 4);
            o["id"] = text_of(row, 0);
            o["name"] = text_of(row, 2);
            o["playlistId"] = text_of(row, 1);
            o["url"] = opt_text_of(row, 3);
            return o;
        });
    Json kv = collect_rows(*conn,
                           "SELECT key, value FROM kv WHERE key LIKE 'order:%' OR key LIKE 'hidden_channels:%' "
                           "OR key LIKE 'p:%' OR key='recording_rules'",
                           [](const Statement& row) {
                               Json o = Json::object();
                               o["key"] = text_of(row, 0);
                               o["value"] = text_of(row, 1);
                               return o;
                           });
    Json mappings = collect_rows(
        *conn, "SELECT live_channel_id, source_id, epg_channel_id FROM epg_mappings WHERE manual=1",
        [](const Statement& row) {
            Json o = Json::object();
            o["channelId"] = text_of(row, 0);
            o["epgChannelId"] = text_of(row, 2);
            o["sourceId"] = text_of(row, 1);
            return o;
        });

    Settings settings = settings_snapshot(*state.settings);

    Json document = Json::object();
    document["app"] = "OrvanePlayer";
    document["epgMappings"] = std::move(mappings);
    document["epgSources"] = std::move(epg_sources);
    document["exportedAt"] = now_unix();
    document["favorites"] = std::move(favorites);
    document["kv"] = std::move(kv);
    document["playlists"] = std::move(playlists);
    document["settings"] = settings_to_value(settings);
    document["version"] = 1;

    // The lock stays held through the write, so the file is one moment's
    // state of the database.
    write_file_replacing(path, backup_text(document));
}

}  // namespace orvane
