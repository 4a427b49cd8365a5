#include "core/db.h"
#include "epg/epg.h"
#include "sync/names.h"

namespace orvane {

void sync_manual_epg_source(Connection& conn, const std::string& playlist_id,
                            const std::optional<std::string>& epg_url) {
    const std::string id = playlist_id + ":manual";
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
