// Guide sources of a playlist: the page's list, add, edit and remove, and
// the source kept in step with the playlist's own guide address.
#include "core/db.h"
#include "core/error.h"
#include "core/text.h"
#include "core/uuid.h"
#include "epg/epg.h"

namespace orvane {

namespace {

// Reads columns in the order of list_epg_sources' SELECT; nullable columns become JSON null.
Json source_to_json(const Statement& row) {
    Json s = Json::object();
    s["id"] = row.text(0);
    s["playlistId"] = row.text(1);
    s["name"] = row.text(2);
    s["url"] = row.is_null(3) ? Json(nullptr) : Json(row.text(3));
    s["filePath"] = row.is_null(4) ? Json(nullptr) : Json(row.text(4));
    s["enabled"] = row.int64(5) != 0;
    s["lastUpdate"] = row.is_null(6) ? Json(nullptr) : Json(row.int64(6));
    s["lastError"] = row.is_null(7) ? Json(nullptr) : Json(row.text(7));
    s["channelsCount"] = row.int64(8);
    s["programsCount"] = row.int64(9);
    return s;
}

// A row of the wrong shape (NULL where a value is required) is skipped.
bool source_row_readable(const Statement& row) {
    // Id, playlist, name, enabled and both counts must be present. Enabled, last update and both
    // counts must be integers when present, so int64 never reads another type.
    for (int column : {0, 1, 2, 5, 8, 9})
        if (row.is_null(column)) return false;
    for (int column : {5, 6, 8, 9})
        if (!row.is_null(column) && row.column_type(column) != ColumnType::Integer) return false;
    return true;
}

}  // namespace

// Unreadable rows are left out rather than failing the whole list.
Json list_epg_sources(Connection& conn, const std::string& playlist_id) {
    auto stmt = conn.cached(
        "SELECT id, playlist_id, name, url, file_path, enabled, last_update, last_error, channels_count, "
        "programs_count FROM epg_sources WHERE playlist_id=?1 ORDER BY seq");
    stmt.bind(1, playlist_id);
    Json out = Json::array();
    while (stmt.step()) {
        if (source_row_readable(stmt)) out.push_back(source_to_json(stmt));
    }
    return out;
}

std::string add_epg_source(Connection& conn, const std::string& playlist_id, const std::string& name,
                           const std::optional<std::string>& url, const std::optional<std::string>& file_path) {
    const std::string id = new_uuid();
    std::int64_t seq = 0;
    // The new source goes last: with seq 1 and 2 taken it gets 3, and the first source of a
    // playlist gets 1 through COALESCE. If the query throws, seq falls back to 0.
    try {
        auto next = conn.cached("SELECT COALESCE(MAX(seq),0)+1 FROM epg_sources WHERE playlist_id=?1");
        next.bind(1, playlist_id);
        if (next.step()) seq = next.int64(0);
    } catch (const std::exception&) {
        seq = 0;
    }
    auto insert = conn.cached(
        "INSERT INTO epg_sources(id, playlist_id, name, url, file_path, enabled, seq) VALUES(?1,?2,?3,?4,?5,1,?6)");
    insert.bind(1, id).bind(2, playlist_id).bind(3, name).bind(4, url).bind(5, file_path).bind(6, seq);
    insert.run();
    return id;
}

// Each given field is written by its own UPDATE; an absent field is left as it is, and an unknown
// id changes nothing.
void update_epg_source(Connection& conn, const std::string& id, const std::optional<std::string>& name,
                       const std::optional<std::string>& url, std::optional<bool> enabled) {
    if (name) {
        auto stmt = conn.cached("UPDATE epg_sources SET name=?2 WHERE id=?1");
        stmt.bind(1, id).bind(2, *name);
        stmt.run();
    }
    if (url) {
        auto stmt = conn.cached("UPDATE epg_sources SET url=?2 WHERE id=?1");
        stmt.bind(1, id).bind(2, *url);
        stmt.run();
    }
    if (enabled) {
        auto stmt = conn.cached("UPDATE epg_sources SET enabled=?2 WHERE id=?1");
        stmt.bind(1, id).bind(2, *enabled ? 1 : 0);
        stmt.run();
    }
}

void remove_epg_source(Connection& conn, const std::string& id) {
    auto stmt = conn.cached("DELETE FROM epg_sources WHERE id=?1");
    stmt.bind(1, id);
    stmt.run();
}

// The fixed id playlist_id plus ":manual" allows at most one such source per playlist. On conflict
// only the url is updated, so its name, enabled flag and seq stay as they are.
void sync_manual_epg_source(Connection& conn, const std::string& playlist_id,
                            const std::optional<std::string>& epg_url) {
    const std::string id = playlist_id + ":manual";
    // An absent url, or one that is only whitespace, trims to empty, and the manual source is then
    // deleted.
    const std::string url = epg_url ? std::string(trim_unicode(*epg_url)) : std::string();
    if (!url.empty()) {
        auto stmt = conn.cached(
            "INSERT INTO epg_sources(id, playlist_id, name, url, enabled, seq) "
            "VALUES(?1,?2,'EPG (URL manuelle)',?3,1,1) ON CONFLICT(id) DO UPDATE SET url=excluded.url");
        stmt.bind(1, id).bind(2, playlist_id).bind(3, url);
        stmt.run();
    } else {
        auto stmt = conn.cached("DELETE FROM epg_sources WHERE id=?1");
        stmt.bind(1, id);
        stmt.run();
    }
}

}  // namespace orvane
