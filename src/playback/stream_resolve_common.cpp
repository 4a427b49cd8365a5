// What the play-address resolvers share: reading the channel and its
// playlist, the stored address and the portal client.
#include "catalogue/live_channel.h"
#include "core/app_state.h"
#include "core/db.h"
#include "core/kv.h"
#include "playback/stream_resolve_internal.h"
#include "profiles/profiles.h"

namespace orvane {
namespace {

// The row carries what live_channel_from_row reads, favorite fixed at 0, plus the aliases ej and
// cs read below.
constexpr const char* kChannelRowSql =
    "SELECT lc.*, 0 AS favorite, lc.extra_json AS ej, lc.catchup_source AS cs FROM live_channels lc WHERE lc.id=?1";

std::optional<std::string> optional_text(const Statement& row, const char* name) {
    const int i = row.column_index(name);
    // A column missing from the row is an error, not a null; so is a value of any type other than
    // null or text.
    if (i < 0) throw Error(std::string("column ") + name + " missing");
    const ColumnType t = row.column_type(i);
    if (t == ColumnType::Null) return std::nullopt;
    if (t != ColumnType::Text) throw Error(std::string("column ") + name + " is not text");
    return row.text(i);
}

PlayChannel channel_from_row(const Statement& row) {
    const LiveChannel lc = live_channel_from_row(row);
    PlayChannel c;
    c.id = lc.id;
    c.playlist_id = lc.playlist_id;
    c.stream_id = lc.stream_id;
    c.name = lc.name;
    c.is_adult = lc.is_adult;
    // Extra JSON that does not parse is kept as null, so extra_text later sees a non-object and
    // gives none.
    if (auto ej = optional_text(row, "ej")) c.extra = parse_json_or_discarded(*ej);
    if (c.extra.is_discarded()) c.extra = nullptr;
    c.catchup_source = optional_text(row, "cs");
    return c;
}

}  // namespace

PlayChannel load_play_channel(AppState& state, const std::string& channel_id) {
    // Settings before the database lock.
    const bool hide_adult = hide_adult_content(state);
    auto conn = state.db->lock();
    PlayChannel channel;
    try {
        auto row = conn->cached(kChannelRowSql);
        row.bind(1, channel_id);
        // Any failure of the channel query, no row included, becomes the single not-found text.
        if (!row.step()) throw NoRowError("query returned no rows");
        channel = channel_from_row(row);
    } catch (const std::exception&) {
        throw Error(kChannelNotFound);
    }
    // While adult content is hidden, an adult channel is as good as absent.
    if (hide_adult && channel.is_adult) throw Error(kChannelNotFound);
    try {
        auto row = conn->cached("SELECT * FROM playlists WHERE id=?1");
        row.bind(1, channel.playlist_id);
        if (!row.step()) throw NoRowError("query returned no rows");
        channel.playlist = playlist_from_row(row);
    } catch (const std::exception& e) {
        throw Error(playlist_error_text(e));
    }
    return channel;
}

std::optional<std::string> channel_stream_url(Connection& conn, const std::string& channel_id) {
    auto row = conn.cached("SELECT stream_url FROM live_channels WHERE id=?1");
    row.bind(1, channel_id);
    // No row throws. A null stream_url gives none, which read_channel_stream_url turns into an
    // empty string.
    if (!row.step()) throw NoRowError("query returned no rows");
    const ColumnType t = row.column_type(0);
    if (t == ColumnType::Null) return std::nullopt;
    if (t != ColumnType::Text) throw Error("column stream_url is not text");
    return row.text(0);
}

std::string read_channel_stream_url(AppState& state, const std::string& channel_id) {
    try {
        // The lock is held only for this one query and released before any error text is built.
        auto conn = state.db->lock();
        return channel_stream_url(*conn, channel_id).value_or("");
    } catch (const std::exception& e) {
        throw Error(channel_error_text(e));
    }
}

StalkerClient portal_client(AppState& state, const Playlist& playlist) {
    StalkerClient client = stalker_client_new(playlist.server_url.value_or(""), playlist.mac_address.value_or(""),
                                              state.http_noredirect);
    std::optional<std::string> token;
    try {
        auto conn = state.db->lock();
        // The stored token is looked up under the key derived from the playlist id.
        token = kv_get(*conn, stalker_token_key(playlist.id));
    } catch (const std::exception&) {
        // An unreadable token counts as none.
    }
    // A stored token is reused as it is; only when there is none does the client authenticate with
    // the portal.
    if (token) {
        client.token = std::move(token);
    } else {
        stalker_authenticate(client);
    }
    return client;
}

std::optional<std::string> extra_text(const Json& extra, std::string_view key) {
    // Null, arrays and other non-objects, a missing key or a non-string value all give none.
    if (!extra.is_object()) return std::nullopt;
    const auto it = extra.find(std::string(key));
    if (it == extra.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace orvane
