/*
 * Fetches programme guides for one live channel directly from its provider. Both entry points
 * first resolve the channel to its stream id and owning playlist, then branch on kind. Stalker
 * playlists use a portal client built from the stored token or a fresh handshake, and Xtream
 * playlists, including m3u playlists treated as xtream, use the playlist's account. Provider
 * listings become EpgProgramme values tagged with the channel id, and other kinds yield an empty
 * list.
 */
#include "sync/provider_guides.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/db.h"
#include "core/error.h"
#include "core/json.h"
#include "core/kv.h"
#include "core/log.h"
#include "providers/stalker/stalker.h"
#include "providers/xtream/xtream.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

namespace {

struct ChannelSource {
    std::string stream_id;
    Playlist playlist;
};

// The channel lookup's lock is released before load_playlist takes its own. A missing channel or
// playlist becomes a message for the user, and other errors are rethrown unchanged.
ChannelSource load_channel_source(AppState& state, const std::string& channel_id) {
    ChannelSource out;
    std::string playlist_id;
    {
        auto conn = state.db->lock();
        auto stmt = conn->cached("SELECT playlist_id, stream_id FROM live_channels WHERE id=?1");
        stmt.bind(1, channel_id);
        if (!stmt.step())
            throw Error("Chaîne introuvable : la liste a été mise à jour, revenez à la liste des chaînes");
        playlist_id = stmt.text(0);
        out.stream_id = stmt.text(1);
    }
    try {
        out.playlist = load_playlist(*state.db, playlist_id);
    } catch (const std::exception& e) {
        if (std::string_view(e.what()) == "playlist not found")
            throw Error("Liste introuvable : elle a été supprimée ou remplacée, revenez à l'accueil");
        throw;
    }
    return out;
}

// The portal client with the stored token; without one, a handshake whose
// token is not written back.
StalkerClient portal_client(AppState& state, const Playlist& playlist) {
    // A failure to read the token counts as having no token. A token from a new handshake stays in
    // the returned client and is not stored.
    StalkerClient client = stalker_client_new(playlist.server_url.value_or(""), playlist.mac_address.value_or(""),
                                              state.http_noredirect);
    std::optional<std::string> token;
    try {
        auto conn = state.db->lock();
        token = kv_get(*conn, stalker_token_key(playlist.id));
    } catch (const std::exception&) {
        token.reset();
    }
    if (token) client.token = token;
    else stalker_authenticate(client);
    return client;
}

// Accepts an optional sign followed by at least one digit and nothing else, so "-5" gives -5,
// while "", "+", " 5" and "12a" give nullopt. A value outside the int64 range makes stoll throw,
// which also gives nullopt.
std::optional<std::int64_t> strict_i64(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return std::nullopt;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Items with timestamps that cannot be parsed are dropped. A window keeps programmes that overlap
// [first, second): with the window (100, 200), a programme from 50 to 100 is dropped and one from
// 150 to 250 is kept.
std::vector<EpgProgramme> listings_to_programmes(const std::vector<XShortEpg>& items, const std::string& channel_id,
                                                 std::optional<std::pair<std::int64_t, std::int64_t>> window) {
    std::vector<EpgProgramme> out;
    for (const XShortEpg& item : items) {
        const auto start = strict_i64(item.start_timestamp);
        const auto stop = strict_i64(item.stop_timestamp);
        if (!start || !stop) continue;
        if (window && !(window->first < *stop && *start < window->second)) continue;
        EpgProgramme p;
        p.channel_id = channel_id;
        p.start = *start;
        p.stop = *stop;
        p.title = item.title;
        // An empty description leaves the optional unset.
        if (!item.description.empty()) p.description = item.description;
        out.push_back(std::move(p));
    }
    return out;
}

// Used only for logging. A non-object gives "[]", and {"b":1,"a":2} gives ["a", "b"]; the names
// are not escaped.
std::string sorted_keys(const Json& value) {
    std::vector<std::string> keys;
    if (value.is_object())
        for (const auto& [k, v] : value.items()) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    std::string out = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", \"" : "\"") + keys[i] + "\"";
    return out + "]";
}

}  // namespace

std::vector<EpgProgramme> channel_day_epg(AppState& state, const std::string& channel_id, const std::string& day,
                                          std::int64_t from, std::int64_t to) {
    const ChannelSource source = load_channel_source(state, channel_id);
    if (source.playlist.kind == "stalker") {
        // Only the length and the character set are checked, so any ten digits or hyphens pass.
        const bool valid = day.size() == 10 &&
                           std::all_of(day.begin(), day.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
        if (!valid) throw Error("Date invalide");
        const StalkerClient client = portal_client(state, source.playlist);
        const std::vector<Json> items = stalker_day_table(client, source.stream_id, day);
        // Every item whose mark_archive is not the integer 0 counts as archived, including items
        // where it is absent or not an integer.
        const auto archived = std::count_if(items.begin(), items.end(), [](const Json& item) {
            return json_int_field(item, "mark_archive") != std::optional<std::int64_t>(0);
        });
        log::info("korvalink_lib::commands", "stalker day table " + day + ": " + std::to_string(items.size()) +
                                                 " programmes, " + std::to_string(archived) + " archived, fields " +
                                                 sorted_keys(items.empty() ? Json() : items.front()));
        return stalker_archive_programmes(items, channel_id, from, to);
    }
    // Xtream listings are filtered to the programmes overlapping [from, to).
    if (effective_playlist_kind(source.playlist) != "xtream") return {};
    const XtreamAccount account = xtream_account_of_playlist(state, source.playlist);
    return listings_to_programmes(xtream_day_listings(account, source.stream_id), channel_id,
                                  std::make_pair(from, to));
}

// Returns up to a short list of upcoming programmes. Stalker failures or a non-array answer give
// an empty list. For Xtream, the day listings come first; if they fail or are empty, get_short_epg
// is asked for 20 entries.
std::vector<EpgProgramme> xtream_short_epg(AppState& state, const std::string& channel_id) {
    const ChannelSource source = load_channel_source(state, channel_id);
    if (source.playlist.kind == "stalker") {
        const StalkerClient client = portal_client(state, source.playlist);
        Json js;
        try {
            js = stalker_call(client, {{"type", "itv"},
                                       {"action", "get_short_epg"},
                                       {"ch_id", source.stream_id},
                                       {"size", "20"},
                                       {"JsHttpRequest", "1-xml"}});
        } catch (const std::exception&) {
            return {};
        }
        if (!js.is_array()) return {};
        return stalker_short_epg_programmes(std::vector<Json>(js.begin(), js.end()), channel_id);
    }
    if (effective_playlist_kind(source.playlist) != "xtream") return {};
    const XtreamAccount account = xtream_account_of_playlist(state, source.playlist);
    std::vector<XShortEpg> items;
    try {
        items = xtream_day_listings(account, source.stream_id);
    } catch (const std::exception&) {
        items.clear();
    }
    if (items.empty()) {
        try {
            const Json answer = xtream_get_json(
                account, xtream_api_url(account, std::string("get_short_epg"),
                                        {{"stream_id", source.stream_id}, {"limit", "20"}}));
            // contains is checked before operator[], so a missing key is never looked up on the
            // const value.
            const Json* listings = answer.is_object() && answer.contains("epg_listings") ? &answer["epg_listings"] : nullptr;
            if (listings && listings->is_array()) {
                for (const Json& element : *listings) {
                    if (auto item = read_xtream_listing(element)) {
                        // Titles and descriptions from this fallback go through
                        // decode_maybe_base64.
                        item->title = decode_maybe_base64(item->title);
                        item->description = decode_maybe_base64(item->description);
                        items.push_back(std::move(*item));
                    }
                }
            }
        } catch (const std::exception&) {
            // Any fallback error also discards items that were already decoded, giving an empty
            // result.
            items.clear();
        }
    }
    // No window applies here, so every item with valid timestamps is returned.
    return listings_to_programmes(items, channel_id, std::nullopt);
}

}  // namespace orvane
