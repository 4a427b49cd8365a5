#pragma once
// The Xtream Codes client: account data, panel addresses, the JSON call and
// login, the lenient readers of the panel's loosely typed records, and the
// catalogue import.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/http.h"
#include "core/json.h"

namespace orvane {

struct AppState;
struct Playlist;
class StreamedDownload;

struct XtreamAccount {
    std::string base;  // scheme, host, port, path; no trailing '/'
    std::string username;
    std::string password;
    HttpClient http;
};

struct XtreamAccountInfo {
    std::optional<std::string> status;
    std::optional<std::int64_t> exp_date;
    std::optional<std::int64_t> max_connections;
    std::optional<std::int64_t> active_connections;
    bool is_trial = false;
    std::optional<std::int64_t> created_at;
    std::vector<std::string> allowed_output_formats;
    std::optional<std::string> server_timezone;
};

Json xtream_account_info_to_json(const XtreamAccountInfo& info);
// Requires isTrial and allowedOutputFormats; refuses a key given twice.
std::optional<XtreamAccountInfo> xtream_account_info_from_text(std::string_view text);

struct XtreamCategory {
    std::string category_id;
    std::string name;
    std::optional<std::string> parent_id;
};

struct XtreamLiveItem {
    std::string stream_id;
    std::string name;
    std::optional<std::string> stream_icon, category_id, epg_channel_id;
    std::int64_t tv_archive = 0;
    std::int64_t tv_archive_duration = 0;
    bool is_adult = false;
    std::optional<std::int64_t> num;
};

struct XtreamMovieItem {
    std::string stream_id;
    std::string name;
    std::optional<std::string> poster, category_id;
    std::optional<double> rating;
    std::optional<std::int64_t> added;
    std::optional<std::string> container_extension, year, plot, genre, tmdb_id;
    bool is_adult = false;
};

struct XtreamSeriesItem {
    std::string series_id;
    std::string name;
    std::optional<std::string> cover, backdrop, category_id;
    std::optional<double> rating;
    std::optional<std::string> year, plot, genre, cast, director;
    std::optional<std::int64_t> last_modified;
    std::optional<std::string> tmdb_id;
    Json youtube_trailer;  // unchanged; null when absent
};

struct XShortEpg {
    std::string id, title, description, start_timestamp, stop_timestamp;
};

// Accounts and addresses.
XtreamAccount xtream_account_new(std::string_view server, std::string username, std::string password,
                                 HttpClient http = HttpClient());
std::optional<std::tuple<std::string, std::string, std::string>> parse_xtream_list_url(std::string_view url);
std::optional<XtreamAccount> xtream_account_from_list_url(std::string_view url, HttpClient http = HttpClient());
XtreamAccount xtream_account_of_playlist(const AppState& state, const Playlist& playlist);
// "xtream" for an m3u list confirmed to answer the Xtream API, else the kind.
std::string effective_playlist_kind(const Playlist& playlist);

std::string xtream_api_url(const XtreamAccount& account, const std::optional<std::string>& action,
                           const std::vector<std::pair<std::string, std::string>>& extra = {});
std::string xtream_movie_url(const XtreamAccount& account, std::string_view stream_id, std::string_view ext);
std::string xtream_series_url(const XtreamAccount& account, std::string_view episode_id, std::string_view ext);
std::string xtream_xmltv_url(const XtreamAccount& account);
std::string host_of_url(std::string_view url);

// Panel calls (blocking; run them on a task, never on the main thread).
Json xtream_get_json(const XtreamAccount& account, const std::string& url);
std::unique_ptr<StreamedDownload> xtream_open_list(const XtreamAccount& account, const std::string& action,
                                                   std::chrono::milliseconds stall);
std::vector<XtreamCategory> xtream_categories(const XtreamAccount& account, const std::string& action);
XtreamAccountInfo xtream_login(const XtreamAccount& account);
std::vector<XShortEpg> xtream_day_listings(const XtreamAccount& account, const std::string& stream_id);

// Lenient field readers: a missing key or a non-object gives none.
std::optional<std::string> json_text(const Json& object, std::string_view key);
std::optional<std::int64_t> json_i64(const Json& object, std::string_view key);
std::optional<double> json_f64(const Json& object, std::string_view key);

std::optional<XtreamCategory> read_xtream_category(const Json& value);
std::optional<XtreamLiveItem> read_xtream_live_item(const Json& value);
std::optional<XtreamMovieItem> read_xtream_movie_item(const Json& value);
std::optional<XtreamSeriesItem> read_xtream_series_item(const Json& value);
std::optional<XShortEpg> read_xtream_listing(const Json& value);
std::string decode_maybe_base64(std::string_view text);

// The catalogue import of one playlist. Tests shorten the stall limit and
// replace the pacer's sleep.
struct XtreamImportOptions {
    std::chrono::milliseconds stall = std::chrono::milliseconds(120'000);
    std::function<void(std::chrono::nanoseconds)> pacer_sleeper;
};
void import_xtream_playlist(AppState& state, const Playlist& playlist, const XtreamImportOptions& options = {});

}  // namespace orvane
