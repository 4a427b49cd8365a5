// What the play-address resolvers share: reading the channel and its
// playlist, the stored address, the portal client and the lookup texts.
#include "core/app_state.h"
#include "core/db.h"
#include "core/kv.h"
#include "playback/stream_resolve_internal.h"
#include "profiles/profiles.h"

namespace orvane {
namespace {

constexpr const char* kChannelRowSql =
    "SELECT lc.*, 0 AS favorite, lc.extra_json AS ej, lc.catchup_source AS cs FROM live_channels lc WHERE lc.id=?1";

int column_of(const Statement& row, const char* name) {
    const int i = row.column_index(name);
    if (i < 0) throw Error(std::string("column ") + name + " missing");
    return i;
}

// A channel row maps only when every column holds its own kind of value.
std::string required_text(const Statement& row, const char* name) {
    const int i = column_of(row, name);
    if (row.column_type(i) != ColumnType::Text) throw Error(std::string("column ") + name + " is not text");
    return row.text(i);
}

std::optional<std::string> optional_text(const Statement& row, const char* name) {
    const int i = column_of(row, name);
    const ColumnType t = row.column_type(i);
    if (t == ColumnType::Null) return std::nullopt;
    if (t != ColumnType::Text) throw Error(std::string("column ") + name + " is not text");
    return row.text(i);
}

std::int64_t required_int(const Statement& row, const char* name) {
    const int i = column_of(row, name);
    if (row.column_type(i) != ColumnType::Integer) throw Error(std::string("column ") + name + " is not an integer");
    return row.int64(i);
}

void check_optional_int(const Statement& row, const char* name) {
    const int i = column_of(row, name);
    const ColumnType t = row.column_type(i);
    if (t != ColumnType::Null && t != ColumnType::Integer)
        throw Error(std::string("column ") + name + " is not an integer");
}

PlayChannel channel_from_row(const Statement& row) {
    PlayChannel c;
    c.id = required_text(row, "id");
    c.playlist_id = required_text(row, "playlist_id");
    c.stream_id = required_text(row, "stream_id");
    c.name = required_text(row, "name");
    required_int(row, "tv_archive");
    required_int(row, "tv_archive_duration");
    c.is_adult = required_int(row, "is_adult") != 0;
    for (const char* name : {"logo", "category_id", "group_name", "epg_channel_id"}) optional_text(row, name);
    check_optional_int(row, "channel_number");
    if (auto ej = optional_text(row, "ej")) c.extra = Json::parse(*ej, nullptr, false);
    if (c.extra.is_discarded()) c.extra = nullptr;
    c.catchup_source = optional_text(row, "cs");
    return c;
}

}  // namespace

std::string channel_lookup_text(const std::exception& error) {
    if (dynamic_cast<const RowMissing*>(&error))
        return "Chaîne introuvable : la liste a été mise à jour, revenez à la liste des chaînes";
    return error.what();
}

std::string playlist_lookup_text(const std::exception& error) {
    if (dynamic_cast<const RowMissing*>(&error))
        return "Liste introuvable : elle a été supprimée ou remplacée, revenez à l'accueil";
    return error.what();
}

PlayChannel load_play_channel(AppState& state, const std::string& channel_id) {
    // Settings before the database lock.
    const bool hide_adult = hide_adult_content(state);
    auto conn = state.db->lock();
    PlayChannel channel;
    try {
        auto row = conn->cached(kChannelRowSql);
        row.bind(1, channel_id);
        if (!row.step()) throw RowMissing();
        channel = channel_from_row(row);
    } catch (const std::exception&) {
        throw Error(kChannelNotFound);
    }
    // While adult content is hidden, an adult channel is as good as absent.
    if (hide_adult && channel.is_adult) throw Error(kChannelNotFound);
    try {
        auto row = conn->cached("SELECT * FROM playlists WHERE id=?1");
        row.bind(1, channel.playlist_id);
        if (!row.step()) throw RowMissing();
        channel.playlist = playlist_from_row(row);
    } catch (const std::exception& e) {
        throw Error(playlist_lookup_text(e));
    }
    return channel;
}

std::optional<std::string> channel_stream_url(Connection& conn, const std::string& channel_id) {
    auto row = conn.cached("SELECT stream_url FROM live_channels WHERE id=?1");
    row.bind(1, channel_id);
    if (!row.step()) throw RowMissing();
    const ColumnType t = row.column_type(0);
    if (t == ColumnType::Null) return std::nullopt;
    if (t != ColumnType::Text) throw Error("column stream_url is not text");
    return row.text(0);
}

std::string read_channel_stream_url(AppState& state, const std::string& channel_id) {
    try {
        auto conn = state.db->lock();
        return channel_stream_url(*conn, channel_id).value_or("");
    } catch (const std::exception& e) {
        throw Error(channel_lookup_text(e));
    }
}

StalkerClient portal_client(AppState& state, const Playlist& playlist) {
    StalkerClient client = stalker_client_new(playlist.server_url.value_or(""), playlist.mac_address.value_or(""),
                                              state.http_noredirect);
    std::optional<std::string> token;
    try {
        auto conn = state.db->lock();
        token = kv_get(*conn, stalker_token_key(playlist.id));
    } catch (const std::exception&) {
        // An unreadable token counts as none.
    }
    if (token) {
        client.token = std::move(token);
    } else {
        stalker_authenticate(client);
    }
    return client;
}

std::optional<std::string> extra_text(const Json& extra, std::string_view key) {
    if (!extra.is_object()) return std::nullopt;
    const auto it = extra.find(std::string(key));
    if (it == extra.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace orvane
