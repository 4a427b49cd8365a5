/*
 * Converts playlists between database rows, JSON values for the page, and the PlaylistPrefs
 * structure stored as JSON text in the prefs_json column. Reading is strict about types and
 * repeated keys but lenient about absent keys, which take the values of
 * PlaylistPrefs::missing_keys. Rows enter through playlist_from_row, which collect_playlists and
 * load_playlist share, and leave through playlist_to_value; playlist_from_value reads a playlist
 * object back. set_xtream_api_flag edits one key inside prefs_json, and load_hidden_categories
 * overlays a non-main profile's hidden lists from the key-value table onto the preferences.
 */
#include "sync/playlist.h"

#include <set>

#include "core/db.h"
#include "core/error.h"
#include "core/kv.h"
#include "profiles/profiles.h"
#include "providers/xtream/xtream.h"

namespace orvane {
namespace {

// Parses JSON text, refusing an object that names a key twice (the default
// parser would silently keep the last one).
Json parse_strict(std::string_view text) {
    // A stack with one key set per open object, so a name is compared only with its siblings:
    // {"a":{"x":1},"b":{"x":2}} passes, while {"x":1,"x":2} fails.
    std::vector<std::set<std::string>> keys;
    // Holds only the first repeated name, so the error reports that name even if others follow.
    std::string duplicate;
    // The callback only observes parse events and returns true for each one, so nothing is dropped
    // from the parsed value.
    Json::parser_callback_t cb = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            // Guards the pop so an object_end with no matching start cannot empty an already empty
            // stack.
            if (!keys.empty()) keys.pop_back();
        } else if (event == Json::parse_event_t::key && !keys.empty()) {
            const auto name = parsed.get<std::string>();
            // insert(...).second is false when the name is already in the innermost object's set.
            if (!keys.back().insert(name).second && duplicate.empty()) duplicate = name;
        }
        return true;
    };
    Json value;
    try {
        // A syntax error throws during parsing, so it is reported before any duplicate check.
        value = Json::parse(text.begin(), text.end(), cb);
    } catch (const Json::exception& e) {
        // Parser errors are rethrown as Error, so callers deal with a single exception type.
        throw Error(e.what());
    }
    if (!duplicate.empty()) throw Error("duplicate field `" + duplicate + "`");
    return value;
}

// Marked noreturn so callers can use it as a final branch without supplying a value.
[[noreturn]] void wrong_type(const char* key) {
    throw Error(std::string("invalid type for `") + key + "`");
}

// An empty array gives an empty vector; a single non-string element rejects the whole list.
std::vector<std::string> read_texts(const Json& v, const char* key) {
    if (!v.is_array()) wrong_type(key);
    std::vector<std::string> out;
    for (const auto& e : v) {
        if (!e.is_string()) wrong_type(key);
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::string read_text(const Json& v, const char* key) {
    if (!v.is_string()) wrong_type(key);
    return v.get<std::string>();
}

bool read_bool(const Json& v, const char* key) {
    if (!v.is_boolean()) wrong_type(key);
    return v.get<bool>();
}

// Null maps to nullopt; any other non-string value throws with the key's name.
std::optional<std::string> read_opt_text(const Json& v, const char* key) {
    if (v.is_null()) return std::nullopt;
    return read_text(v, key);
}

// Both overloads turn an absent value into JSON null rather than omitting the key.
Json opt_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt_json(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

std::optional<std::string> opt_text_col(const Statement& row, int col) { return row.opt_text(col); }

// Column positions of "SELECT * FROM playlists" (table order of the schema).
enum Col {
    // These positions must follow the table's column order for SELECT *; a column added anywhere
    // except the end shifts every later index. kRemoteId, the last one, is read only when the row
    // actually has that column.
    kId, kName, kKind, kServerUrl, kUsername, kPassword, kM3uUrl, kM3uPath, kEpgUrl, kMac,
    kUserAgent, kAddedAt, kUpdatedAt, kLastError, kSortOrder, kPrefsJson, kRemoteId
};

}  // namespace

// Starts from the struct defaults, then empties the two text fields and turns off the five flags,
// so a key missing from stored JSON reads as empty or false. The lists and optionals keep their
// default-constructed values.
PlaylistPrefs PlaylistPrefs::missing_keys() {
    PlaylistPrefs p;
    p.xtream_live_format.clear();
    p.epg_fuzzy_matching = false;
    p.provider_epg_enabled = false;
    p.catchup_mode.clear();
    p.live_enabled = false;
    p.movies_enabled = false;
    p.series_enabled = false;
    return p;
}

// Applies keys in object order on top of missing_keys. Unknown keys are ignored, and a known key
// with the wrong type throws an error naming it.
PlaylistPrefs playlist_prefs_from_value(const Json& value) {
    if (!value.is_object()) throw Error("invalid type: expected an object");
    PlaylistPrefs p = PlaylistPrefs::missing_keys();
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& k = it.key();
        const Json& v = it.value();
        if (k == "xtreamLiveFormat") p.xtream_live_format = read_text(v, "xtreamLiveFormat");
        else if (k == "hiddenLiveGroups") p.hidden_live_groups = read_texts(v, "hiddenLiveGroups");
        else if (k == "hiddenMovieCategories") p.hidden_movie_categories = read_texts(v, "hiddenMovieCategories");
        else if (k == "hiddenSeriesCategories") p.hidden_series_categories = read_texts(v, "hiddenSeriesCategories");
        else if (k == "liveCategoryOrder") p.live_category_order = read_texts(v, "liveCategoryOrder");
        else if (k == "favoriteOrder") p.favorite_order = read_texts(v, "favoriteOrder");
        else if (k == "epgFuzzyMatching") p.epg_fuzzy_matching = read_bool(v, "epgFuzzyMatching");
        else if (k == "providerEpgEnabled") p.provider_epg_enabled = read_bool(v, "providerEpgEnabled");
        else if (k == "catchupMode") p.catchup_mode = read_text(v, "catchupMode");
        else if (k == "maxConnections") {
            // Null clears the value. A whole number from 0 to 4294967295 is stored, so 5 gives 5,
            // while -1, 4294967296 and 2.5 are rejected. Both branches are needed because a parsed
            // integer may be held as either signed or unsigned.
            if (v.is_null()) p.max_connections.reset();
            else if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFFFFFFFFull)
                p.max_connections = static_cast<std::uint32_t>(v.get<std::uint64_t>());
            else if (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFFll)
                p.max_connections = static_cast<std::uint32_t>(v.get<std::int64_t>());
            else wrong_type("maxConnections");
        }
        else if (k == "httpReferer") p.http_referer = read_opt_text(v, "httpReferer");
        else if (k == "httpOrigin") p.http_origin = read_opt_text(v, "httpOrigin");
        else if (k == "liveEnabled") p.live_enabled = read_bool(v, "liveEnabled");
        else if (k == "moviesEnabled") p.movies_enabled = read_bool(v, "moviesEnabled");
        else if (k == "seriesEnabled") p.series_enabled = read_bool(v, "seriesEnabled");
        else if (k == "xtreamApi") {
            // Three states: null clears it, a boolean sets it, and an absent key keeps the
            // missing_keys value. effective_playlist_kind needs it to be exactly true.
            if (v.is_null()) p.xtream_api.reset();
            else p.xtream_api = read_bool(v, "xtreamApi");
        }
    }
    return p;
}

// Rejects repeated keys before mapping, which playlist_prefs_from_value alone does not do.
PlaylistPrefs parse_playlist_prefs(std::string_view text) {
    return playlist_prefs_from_value(parse_strict(text));
}

// Writes every key the reader knows, with unset optionals as null, so reading the output back sets
// each field explicitly.
Json playlist_prefs_to_value(const PlaylistPrefs& p) {
    Json o = Json::object();
    o["xtreamLiveFormat"] = p.xtream_live_format;
    o["hiddenLiveGroups"] = p.hidden_live_groups;
    o["hiddenMovieCategories"] = p.hidden_movie_categories;
    o["hiddenSeriesCategories"] = p.hidden_series_categories;
    o["liveCategoryOrder"] = p.live_category_order;
    o["favoriteOrder"] = p.favorite_order;
    o["epgFuzzyMatching"] = p.epg_fuzzy_matching;
    o["providerEpgEnabled"] = p.provider_epg_enabled;
    o["catchupMode"] = p.catchup_mode;
    o["maxConnections"] = p.max_connections ? Json(*p.max_connections) : Json(nullptr);
    o["httpReferer"] = opt_json(p.http_referer);
    o["httpOrigin"] = opt_json(p.http_origin);
    o["liveEnabled"] = p.live_enabled;
    o["moviesEnabled"] = p.movies_enabled;
    o["seriesEnabled"] = p.series_enabled;
    o["xtreamApi"] = p.xtream_api ? Json(*p.xtream_api) : Json(nullptr);
    return o;
}

std::string playlist_prefs_to_json(const PlaylistPrefs& prefs) { return playlist_prefs_to_value(prefs).dump(); }

// Preferences are parsed first. Any failure falls back to missing_keys, and an empty live format
// then becomes "auto", both when the key is absent and when it is an explicit empty string.
Playlist playlist_from_row(const Statement& row) {
    Playlist p;
    // Unreadable preferences are not an error: the missing-key values apply.
    try {
        p.prefs = parse_playlist_prefs(row.text(kPrefsJson));
    } catch (const std::exception&) {
        p.prefs = PlaylistPrefs::missing_keys();
    }
    if (p.prefs.xtream_live_format.empty()) p.prefs.xtream_live_format = "auto";
    // Only id, name and kind are required to be non-null; a null one throws, and collect_playlists
    // then skips that row.
    auto required_text = [&](int col, const char* name) {
        if (row.is_null(col)) throw Error(std::string("column ") + name + " is null");
        return row.text(col);
    };
    p.id = required_text(kId, "id");
    p.name = required_text(kName, "name");
    p.kind = required_text(kKind, "kind");
    p.server_url = opt_text_col(row, kServerUrl);
    p.username = opt_text_col(row, kUsername);
    p.password = opt_text_col(row, kPassword);
    p.m3u_url = opt_text_col(row, kM3uUrl);
    p.m3u_path = opt_text_col(row, kM3uPath);
    p.epg_url = opt_text_col(row, kEpgUrl);
    p.mac_address = opt_text_col(row, kMac);
    p.user_agent = opt_text_col(row, kUserAgent);
    // added_at gets the same null check as the required text columns before it is read as an
    // integer.
    if (row.is_null(kAddedAt)) throw Error("column added_at is null");
    p.added_at = row.int64(kAddedAt);
    p.updated_at = row.opt_int64(kUpdatedAt);
    p.last_error = opt_text_col(row, kLastError);
    p.sort_order = row.int64(kSortOrder);
    // A result without the remote_id column still maps, and remote_id keeps its default.
    if (row.column_count() > kRemoteId) p.remote_id = opt_text_col(row, kRemoteId);
    return p;
}

// The inner catch skips a row that cannot be mapped and keeps stepping. The outer catch ends at a
// stepping error and returns the rows gathered so far.
std::vector<Playlist> collect_playlists(Statement& stmt) {
    std::vector<Playlist> out;
    try {
        while (stmt.step()) {
            try {
                out.push_back(playlist_from_row(stmt));
            } catch (const std::exception&) {
                // A row that does not map is left out.
            }
        }
    } catch (const std::exception&) {
        // A stepping error ends the list with the rows collected so far.
    }
    return out;
}

// The "playlist not found" text is compared literally in load_channel_source, so changing this
// message breaks the translation done there.
Playlist load_playlist(DbHandle& db, const std::string& id) {
    auto conn = db.lock();
    auto stmt = conn->cached("SELECT * FROM playlists WHERE id=?1");
    stmt.bind(1, id);
    if (!stmt.step()) throw Error("playlist not found");
    return playlist_from_row(stmt);
}

// The three counts do not come from the row; list_playlists fills them with COUNT queries before
// calling this.
Json playlist_to_value(const Playlist& p) {
    Json o = Json::object();
    o["id"] = p.id;
    o["name"] = p.name;
    o["kind"] = p.kind;
    o["serverUrl"] = opt_json(p.server_url);
    o["username"] = opt_json(p.username);
    o["password"] = opt_json(p.password);
    o["m3uUrl"] = opt_json(p.m3u_url);
    o["m3uPath"] = opt_json(p.m3u_path);
    o["epgUrl"] = opt_json(p.epg_url);
    o["macAddress"] = opt_json(p.mac_address);
    o["userAgent"] = opt_json(p.user_agent);
    o["addedAt"] = p.added_at;
    o["updatedAt"] = opt_json(p.updated_at);
    o["lastError"] = opt_json(p.last_error);
    o["sortOrder"] = p.sort_order;
    o["prefs"] = playlist_prefs_to_value(p.prefs);
    o["liveCount"] = p.live_count;
    o["movieCount"] = p.movie_count;
    o["seriesCount"] = p.series_count;
    o["remoteId"] = opt_json(p.remote_id);
    return o;
}

std::string playlist_to_json(const Playlist& playlist) { return playlist_to_value(playlist).dump(); }

// id, name, kind, addedAt, sortOrder and prefs are required. Other text fields may be absent or
// null, and counts that are absent or null become 0.
Playlist playlist_from_value(const Json& v) {
    if (!v.is_object()) throw Error("invalid type: expected a playlist object");
    auto need = [&](const char* key) -> const Json& {
        auto it = v.find(key);
        if (it == v.end()) throw Error(std::string("missing field `") + key + "`");
        return *it;
    };
    auto opt_text = [&](const char* key) -> std::optional<std::string> {
        auto it = v.find(key);
        if (it == v.end()) return std::nullopt;
        return read_opt_text(*it, key);
    };
    // Accepts only integer JSON numbers, so 3.0 is rejected.
    auto int_of = [&](const Json& j, const char* key) -> std::int64_t {
        if (!j.is_number_integer()) wrong_type(key);
        return j.get<std::int64_t>();
    };
    auto opt_int = [&](const char* key) -> std::optional<std::int64_t> {
        auto it = v.find(key);
        if (it == v.end() || it->is_null()) return std::nullopt;
        return int_of(*it, key);
    };
    Playlist p;
    p.id = read_text(need("id"), "id");
    p.name = read_text(need("name"), "name");
    p.kind = read_text(need("kind"), "kind");
    p.server_url = opt_text("serverUrl");
    p.username = opt_text("username");
    p.password = opt_text("password");
    p.m3u_url = opt_text("m3uUrl");
    p.m3u_path = opt_text("m3uPath");
    p.epg_url = opt_text("epgUrl");
    p.mac_address = opt_text("macAddress");
    p.user_agent = opt_text("userAgent");
    p.added_at = int_of(need("addedAt"), "addedAt");
    p.updated_at = opt_int("updatedAt");
    p.last_error = opt_text("lastError");
    p.sort_order = int_of(need("sortOrder"), "sortOrder");
    p.prefs = playlist_prefs_from_value(need("prefs"));
    p.live_count = opt_int("liveCount").value_or(0);
    p.movie_count = opt_int("movieCount").value_or(0);
    p.series_count = opt_int("seriesCount").value_or(0);
    p.remote_id = opt_text("remoteId");
    return p;
}

// json(?2) turns the text "true" or "false" into a JSON boolean rather than a string. COALESCE
// starts from {} when the column is null, and an id with no matching row changes nothing.
void set_xtream_api_flag(DbHandle& db, const std::string& playlist_id, bool flag) {
    auto conn = db.lock();
    auto stmt = conn->cached(
        "UPDATE playlists SET prefs_json=json_set(COALESCE(prefs_json,'{}'), '$.xtreamApi', json(?2)) WHERE id=?1");
    stmt.bind(1, playlist_id).bind(2, flag ? "true" : "false");
    stmt.run();
}

// Non-m3u kinds pass through unchanged. An m3u playlist counts as xtream only when its URL parses
// as an Xtream list URL and xtreamApi is true; false or unset keeps "m3u".
std::string effective_playlist_kind(const Playlist& p) {
    if (p.kind != "m3u") return p.kind;
    if (p.m3u_url && parse_xtream_list_url(*p.m3u_url) && p.prefs.xtream_api == true) return "xtream";
    return "m3u";
}

// The key ends with ":" followed by the playlist id, which is the suffix that delete_playlist
// matches when it clears key-value entries.
std::string hidden_categories_key(const std::string& profile_id, const std::string& playlist_id) {
    return "p:" + profile_id + ":hidden_categories:" + playlist_id;
}

void load_hidden_categories(Connection& conn, const std::string& profile_id,
                            const std::string& playlist_id, PlaylistPrefs& prefs) {
    // The main profile and invalid ids keep the row's own lists untouched.
    if (profile_id == "main" || !is_valid_profile_id(profile_id)) return;
    HiddenCategories hidden;
    try {
        if (auto stored = kv_get(conn, hidden_categories_key(profile_id, playlist_id))) {
            // The stored value is an object with optional "live", "movie" and "series" arrays; an
            // absent or null key means an empty list.
            const Json v = parse_strict(*stored);
            if (!v.is_object()) throw Error("not an object");
            auto list = [&](const char* key) {
                auto it = v.find(key);
                if (it == v.end() || it->is_null()) return std::vector<std::string>{};
                return read_texts(*it, key);
            };
            hidden.live = list("live");
            hidden.movie = list("movie");
            hidden.series = list("series");
        }
    } catch (const std::exception&) {
        // Any error empties all three lists, not just the faulty one. Without a stored entry, the
        // default-constructed lists also overwrite the row's lists below.
        hidden = HiddenCategories{};  // the profile then sees no hidden categories
    }
    prefs.hidden_live_groups = std::move(hidden.live);
    prefs.hidden_movie_categories = std::move(hidden.movie);
    prefs.hidden_series_categories = std::move(hidden.series);
}

}  // namespace orvane
