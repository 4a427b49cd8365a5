#pragma once
// The Stalker portal client (a MAG250 set-top box talking to a portal), the
// on-demand film and series lists kept page by page in the database, and
// the catalogue import of a portal playlist.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/http.h"
#include "core/json.h"
#include "epg/epg.h"

namespace orvane {

struct AppState;
struct Playlist;
class Connection;

// ---- client ----------------------------------------------------------------

using PortalParams = std::vector<std::pair<std::string, std::string>>;

// A failure to reach the portal at all: the other endpoints are not tried.
class StalkerTransportError : public Error {
public:
    using Error::Error;
};

// An endpoint the portal does not have (HTTP 404): says less than the answer
// of an endpoint that exists but refused.
class StalkerMissingEndpoint : public Error {
public:
    using Error::Error;
};

struct StalkerClient {
    std::string load_url;
    std::string base;
    std::string mac;
    std::string sn;
    std::string device_id;
    std::optional<std::string> php_url;
    std::optional<std::string> token;
    HttpClient http;
    // Position (in the unrotated candidates) of the endpoint that answered
    // last; shared by every copy of the client.
    std::shared_ptr<std::atomic<std::size_t>> endpoint_index;
};

// The three lower-case letters after the MAC in the device id digest.
inline constexpr std::string_view kDeviceIdSuffix = "orv";
inline constexpr std::string_view kStalkerFirmware =
    "ImageDescription: 0.2.18-r14-pub-250; ImageDate: Fri Jan 15 15:20:44 EET 2016; PORTAL version: 5.6.1; "
    "API Version: JS API version: 328; STB API version: 134; Player Engine version: 0x566";

// Never fails. A client that follows redirects is replaced by one with the
// same settings that does not: redirects are followed here, by hand.
StalkerClient stalker_client_new(std::string_view portal_url, std::string_view mac, const HttpClient& http);

std::vector<std::string> stalker_endpoints(const StalkerClient& client);
std::vector<std::string> rotated_endpoints(const StalkerClient& client);
void remember_endpoint(const StalkerClient& client, const std::string& endpoint);

// Blocking portal calls: run them on a task, never on the main thread.
std::string stalker_request(const StalkerClient& client, const std::string& endpoint, const PortalParams& params);
Json stalker_call(const StalkerClient& client, const PortalParams& params);
void stalker_authenticate(StalkerClient& client);
std::string stalker_create_link(const StalkerClient& client, const std::string& cmd, const std::string& type,
                                const std::string& series);

// Query text of one action: form encoding, "JsHttpRequest=1-xml" last.
std::string portal_query(const PortalParams& params);
// The Cookie header of the box: the MAC with every byte but letters and
// digits percent-encoded, then language and time zone.
std::string portal_cookie(std::string_view mac);
// The Referer a set-top box sends for a request to this address.
std::string portal_referer(const std::string& url);

// ---- records read from replies -----------------------------------------------

struct PortalGenre {
    std::string id;
    std::string title;
};

struct PortalChannel {
    std::string id;
    std::string name;
    std::optional<std::int64_t> number;
    std::optional<std::string> logo;
    std::optional<std::string> tv_genre_id;
    std::string cmd;
    bool tv_archive = false;
    std::int64_t tv_archive_days = 0;
};

struct PortalSeason {
    std::string name;
    std::string cmd;
    std::int64_t season_number = 0;
    std::vector<std::int64_t> episodes;
    std::optional<std::string> description;
    std::optional<std::string> screenshot_uri;
    std::optional<std::string> tmdb_id;
};

struct SProgram {
    std::string name;
    std::string descr;
    std::string category;
    std::int64_t start_timestamp = 0;
    std::int64_t stop_timestamp = 0;
};

std::optional<std::string> portal_text(const Json& object, std::string_view key);
std::optional<std::int64_t> portal_int(const Json& object, std::string_view key);
std::optional<std::int64_t> portal_int_value(const Json& value);
std::optional<std::int64_t> portal_int_field(const Json& object, std::string_view key);
std::int64_t portal_timestamp(const Json& value);
std::string md5_hex(std::string_view text);

std::optional<PortalGenre> read_portal_genre(const Json& value);
std::optional<PortalChannel> read_portal_channel(const Json& value);
// `seasons_so_far` numbers a season that names none of its own.
PortalSeason read_portal_season(const Json& value, std::size_t seasons_so_far);
// The get_epg_info reply: nothing when the text is JSON of another shape;
// throws Error when it is no JSON at all.
std::map<std::string, std::vector<SProgram>> read_epg_info(std::string_view body);

// ---- series, day tables, guide ------------------------------------------------

std::vector<PortalSeason> stalker_series_episodes(const StalkerClient& client, const std::string& series_id);
std::vector<Json> stalker_day_table(const StalkerClient& client, const std::string& channel_id,
                                    const std::string& day);
std::vector<EpgProgramme> stalker_archive_programmes(const std::vector<Json>& items, const std::string& channel_id,
                                                     std::int64_t from, std::int64_t to);
std::vector<EpgProgramme> stalker_short_epg_programmes(const std::vector<Json>& items,
                                                       const std::string& channel_id);
std::map<std::string, std::vector<SProgram>> stalker_epg_info(const StalkerClient& client, std::int64_t period_hours);

// ---- on-demand lists ----------------------------------------------------------

inline constexpr std::int64_t kStalkerPageFreshSecs = 21600;
inline constexpr std::int64_t kStalkerDefaultPageSize = 14;

struct StalkerListKey {
    std::string kind;      // "movie" or "series"
    std::string category;  // portal category id, "*" for all
    std::string sort;      // "name" or "added"
    std::string search;    // trimmed; "" for none
};

struct VodItem {
    std::string id;
    std::string name;
    std::string cmd;
    std::optional<std::string> poster;
    std::optional<std::string> category_id;
    std::optional<std::string> description;
    std::optional<std::string> year;
    std::optional<double> rating;
    std::optional<std::int64_t> added;
    std::optional<std::string> original_name;
    std::optional<std::string> cast;
    std::optional<std::string> director;
    std::optional<std::string> tmdb_id;
    std::optional<std::string> trailer;
};

struct VodPage {
    std::vector<VodItem> items;
    std::int64_t total_items = 0;
    std::int64_t page_size = kStalkerDefaultPageSize;
};

StalkerListKey stalker_list_key(const std::string& kind, const std::optional<std::string>& category,
                                const std::optional<std::string>& sort, const std::optional<std::string>& search);
std::optional<std::string> year_prefix(std::string_view text);
std::optional<VodItem> read_vod_item(const Json& value);

VodPage stalker_vod_page(const StalkerClient& client, const StalkerListKey& key, std::int64_t page);
// The caller holds the database lock inside an open transaction.
void store_stalker_page(Connection& conn, const std::string& playlist_id, const StalkerListKey& key,
                        std::int64_t page, const std::vector<VodItem>& items, std::int64_t total_items,
                        std::int64_t page_size);

// Fetches the pages of the list that a query of `needed` titles from its
// start lacks (at most `max_pages`), reusing pages under six hours old.
// Answers the list's total when a page reported one.
std::optional<std::int64_t> ensure_stalker_list(AppState& state, const Playlist& playlist, const StalkerListKey& key,
                                                std::int64_t needed, std::int64_t max_pages);
std::optional<std::int64_t> fill_stalker_pages(AppState& state, const StalkerClient& client,
                                               const std::string& playlist_id, const StalkerListKey& key,
                                               std::int64_t needed, std::int64_t max_pages);
// A new handshake; its token is stored (a failure to store is ignored).
void refresh_stalker_token(AppState& state, StalkerClient& client, const std::string& playlist_id);

inline std::string stalker_token_key(const std::string& playlist_id) { return "stalker_token:" + playlist_id; }

// ---- import -------------------------------------------------------------------

struct StalkerImportOptions {
    // The rest after each prefetched page while something plays (tests replace it).
    std::function<void(std::chrono::milliseconds)> sleeper;
    // The portal's guide, read in the middle of the import (playlist id,
    // force flag); none skips the step. Its failure is only a warning.
    std::function<void(const std::string&, bool)> refresh_guide;
};

// Blocking; runs on the import's task. Throws Error on a fatal failure.
void import_stalker_playlist(AppState& state, const Playlist& playlist, bool defer_guide,
                             const StalkerImportOptions& options = {});

}  // namespace orvane
