/*
 * Writes the user's per-playlist channel changes. Hidden and ordered ids are kept as compact JSON
 * text arrays under kv keys from hidden_channels_key and channel_order_key, and are read back
 * through read_id_list. Renames update the channel row itself.
 */
#include "catalogue/channel_edits.h"

#include <algorithm>
#include <exception>

#include "catalogue/channel_query.h"
#include "catalogue/fold_name.h"
#include "core/db.h"
#include "core/kv.h"

namespace orvane {

namespace {
std::string compact(const std::vector<std::string>& ids) { return Json(ids).dump(); }
}  // namespace

std::vector<LiveChannel> hidden_channels(Connection& conn, const std::string& profile_id,
                                         const std::string& playlist_id) {
    std::vector<LiveChannel> out;
    // Channels come back in the stored list's order; an id with no row yields nothing, and
    // favourite is always 0.
    const auto ids = read_id_list(conn, hidden_channels_key(profile_id, playlist_id));
    if (ids.empty()) return out;
    Statement s = conn.cached("SELECT lc.*, 0 AS favorite FROM live_channels lc WHERE id=?1");
    for (const auto& id : ids) {
        try {
            // reset lets the one statement run again for the next id.
            s.reset();
            s.bind(1, id);
            if (s.step()) out.push_back(live_channel_from_row(s));
        } catch (const std::exception&) {
            // A channel that cannot be read is skipped; the list stays as stored.
        }
    }
    return out;
}

void write_channel_hidden(Connection& conn, const std::string& profile_id, const std::string& playlist_id,
                          const std::string& channel_id, bool hidden) {
    const std::string key = hidden_channels_key(profile_id, playlist_id);
    std::vector<std::string> ids = read_id_list(conn, key);
    if (hidden) {
        // Hiding adds the id only once; unhiding removes every copy, so [a,b,a] without a becomes
        // [b].
        if (std::find(ids.begin(), ids.end(), channel_id) == ids.end()) ids.push_back(channel_id);
    } else {
        ids.erase(std::remove(ids.begin(), ids.end(), channel_id), ids.end());
    }
    kv_set(conn, key, compact(ids));
}

void write_channel_order(Connection& conn, const std::string& profile_id, const std::string& playlist_id,
                         const std::optional<std::string>& category_id, bool favorites,
                         const std::vector<std::string>& ids) {
    // The given list replaces the stored one whole.
    kv_set(conn, channel_order_key(profile_id, playlist_id, category_id, favorites), compact(ids));
}

void rename_channel(Connection& conn, const std::string& channel_id, const std::string& name) {
    Statement s = conn.cached("UPDATE live_channels SET name=?2, name_folded=?3 WHERE id=?1");
    // name_folded is rewritten along with the name, since searches match against the folded text.
    s.bind(1, channel_id).bind(2, name).bind(3, fold_name(name));
    s.run();
}

}  // namespace orvane
