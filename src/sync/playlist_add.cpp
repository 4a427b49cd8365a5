// Adding a playlist: the request read from the page and the stored row.
#include <cstdio>

#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "core/uuid.h"
#include "sync/playlist_actions.h"
#include "catalogue/playlist_queries.h"

namespace orvane {
namespace {

// An absent key and null both give nullopt; any other non-string throws with the key's name.
std::optional<std::string> optional_field(const Json& v, const char* key) {
    auto it = v.find(key);
    if (it == v.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw Error(std::string("invalid type for `") + key + "`, expected a string");
    return it->get<std::string>();
}

// Here null counts as a wrong type rather than a missing field.
std::string required_field(const Json& v, const char* key) {
    auto it = v.find(key);
    if (it == v.end()) throw Error(std::string("missing field `") + key + "`");
    if (!it->is_string()) throw Error(std::string("invalid type for `") + key + "`, expected a string");
    return it->get<std::string>();
}

}  // namespace

AddPlaylistRequest add_playlist_request_from_value(const Json& v) {
    if (!v.is_object()) throw Error("invalid type: expected an object");
    AddPlaylistRequest r;
    r.name = required_field(v, "name");
    r.kind = required_field(v, "kind");
    r.server_url = optional_field(v, "serverUrl");
    r.username = optional_field(v, "username");
    r.password = optional_field(v, "password");
    r.m3u_url = optional_field(v, "m3uUrl");
    r.m3u_path = optional_field(v, "m3uPath");
    r.epg_url = optional_field(v, "epgUrl");
    r.mac_address = optional_field(v, "macAddress");
    r.user_agent = optional_field(v, "userAgent");
    return r;
}

std::string new_playlist_id() { return new_uuid(); }

// The default preferences are serialized before the lock is taken, so the row starts with every
// preference key written out.
Playlist insert_playlist(DbHandle& db, const AddPlaylistRequest& req) {
    const std::string id = new_playlist_id();
    const std::string prefs = playlist_prefs_to_json(PlaylistPrefs{});
    {
        // One lock from the sort order through the insert: two adds never share a position.
        auto conn = db.lock();
        // The new sort order is the highest existing one plus one, so the first playlist gets 1
        // through COALESCE(...,0)+1. If the query fails, 0 is used instead.
        std::int64_t sort_order = 0;
        try {
            auto st = conn->cached("SELECT COALESCE(MAX(sort_order),0)+1 FROM playlists");
            if (st.step()) sort_order = st.int64(0);
        } catch (const std::exception&) {
            sort_order = 0;
        }
        // ?12 is bound once and used twice, so added_at and edited_at get the same timestamp.
        const std::int64_t now = now_unix();
        auto st = conn->cached(
            "INSERT INTO playlists(id, name, kind, server_url, username, password, m3u_url, m3u_path, epg_url, "
            "mac_address, user_agent, added_at, sort_order, prefs_json, edited_at)\n"
            "             VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?12)");
        st.bind(1, id).bind(2, req.name).bind(3, req.kind).bind(4, req.server_url).bind(5, req.username);
        st.bind(6, req.password).bind(7, req.m3u_url).bind(8, req.m3u_path).bind(9, req.epg_url);
        st.bind(10, req.mac_address).bind(11, req.user_agent).bind(12, now).bind(13, sort_order).bind(14, prefs);
        st.run();
    }
    // Reloaded after the block releases the lock, so the answer is shaped by playlist_from_row;
    // for example, the live format reads as "auto".
    return load_playlist(db, id);
}

}  // namespace orvane
