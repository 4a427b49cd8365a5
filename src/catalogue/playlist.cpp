// The playlist record and its preferences in their JSON forms.
#include "catalogue/playlist.h"

#include "core/error.h"

namespace orvane {
namespace {


// Any object with a repeated key is refused here, for prefs and hidden categories alike.
Json parse_strict(std::string_view text) { return parse_json_refusing_repeats(text); }

// Every type mismatch throws the same message shape, for example "invalid type for `catchupMode`".
[[noreturn]] void wrong_type(const char* key) {
    throw Error(std::string("invalid type for `") + key + "`");
}

// Accepts only an array of strings; the first non-string element throws, so nothing partial comes
// back.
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

// null is an absent value; any other non-string throws.
std::optional<std::string> read_opt_text(const Json& v, const char* key) {
    if (v.is_null()) return std::nullopt;
    return read_text(v, key);
}

Json opt_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt_json(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// The starting point for parsed prefs: both texts empty and the five flags false, so a key missing
// from the stored JSON leaves that feature off. The lists and optionals keep the struct's own
// defaults.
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

PlaylistPrefs playlist_prefs_from_value(const Json& value) {
    // Anything but an object, including null, throws.
    if (!value.is_object()) throw Error("invalid type: expected an object");
    PlaylistPrefs p = PlaylistPrefs::missing_keys();
    // Keys may come in any order, and a key not named here is ignored.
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
            // Accepts null as unset, or a whole number from 0 to 4294967295 given as a signed or
            // unsigned integer. A fraction, a negative number or 4294967296 throws.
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
            // null unsets xtreamApi, unlike the other flags, which must be booleans.
            if (v.is_null()) p.xtream_api.reset();
            else p.xtream_api = read_bool(v, "xtreamApi");
        }
    }
    return p;
}

PlaylistPrefs parse_playlist_prefs(std::string_view text) {
    return playlist_prefs_from_value(parse_strict(text));
}

// Writes all sixteen keys that playlist_prefs_from_value reads, with unset optionals as null, so
// the output reads back to the same prefs.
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

// dump() without an indent gives the object as compact one-line text.
std::string playlist_prefs_to_json(const PlaylistPrefs& prefs) { return playlist_prefs_to_value(prefs).dump(); }

// Every optional field is written, as null when absent; prefs is nested as an object.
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

// id, name, kind, addedAt, sortOrder and prefs must be present. Optional texts and integers may be
// absent or null, and the three counts default to 0.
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
    // Only an integer JSON number passes; a float such as 12.5 or a numeric string throws.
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
    // The nested prefs follow the same rules as standalone prefs, including the defaults for
    // missing keys.
    p.prefs = playlist_prefs_from_value(need("prefs"));
    p.live_count = opt_int("liveCount").value_or(0);
    p.movie_count = opt_int("movieCount").value_or(0);
    p.series_count = opt_int("seriesCount").value_or(0);
    p.remote_id = opt_text("remoteId");
    return p;
}

// For example, profile "a" and playlist "b" give "p:a:hidden_categories:b".
std::string hidden_categories_key(const std::string& profile_id, const std::string& playlist_id) {
    return "p:" + profile_id + ":hidden_categories:" + playlist_id;
}

// Each of live, movie and series may be absent or null, which gives an empty list. Other keys are
// ignored, but a list holding a non-string throws.
HiddenCategories parse_hidden_categories(std::string_view text) {
    const Json v = parse_strict(text);
    if (!v.is_object()) throw Error("not an object");
    auto list = [&](const char* key) {
        auto it = v.find(key);
        if (it == v.end() || it->is_null()) return std::vector<std::string>{};
        return read_texts(*it, key);
    };
    HiddenCategories hidden;
    hidden.live = list("live");
    hidden.movie = list("movie");
    hidden.series = list("series");
    return hidden;
}

}  // namespace orvane
