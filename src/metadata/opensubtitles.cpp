// Subtitles from the OpenSubtitles REST API (version 1): search, and the
// download of one file into the data folder's "subtitles".
#include <system_error>

#include "core/app_state.h"
#include "core/error.h"
#include "core/private_files.h"
#include "core/text.h"
#include "core/utf8.h"
#include "metadata/metadata.h"
#include "metadata/metadata_internal.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

namespace fs = std::filesystem;

// Sent as the User-Agent header, next to the Api-Key header, on every request that service_request
// builds; the file fetch in opensubtitles_download does not carry it.
constexpr const char* kUserAgent = "OrvanePlayer v0.1";
// 10u << 20 is 10,485,760 bytes (10 MiB). It caps the subtitle file fetched from the download
// link: send_request throws once the body would grow past it.
constexpr std::size_t kMaxSubtitleBytes = 10u << 20;

// The key is required; a key of blanks counts as set.
std::string opensubtitles_key(const Settings& settings) {
    const auto& key = settings.metadata.opensubtitles_api_key;
    if (!key || key->empty()) throw Error("Clé OpenSubtitles non configurée");
    return *key;
}

// The headers are assigned here, not appended, so callers add their own (Authorization,
// Content-Type) afterwards with emplace_back. The base comes from opensubtitles_base, so the
// environment can redirect every call.
HttpRequest service_request(const std::string& method, const std::string& path, const std::string& key) {
    HttpRequest request;
    request.method = method;
    request.url = metadata::opensubtitles_base() + path;
    request.headers = {{"Api-Key", key}, {"User-Agent", kUserAgent}};
    return request;
}

// Returns a pointer into object, which is valid only while object lives. It gives null when object
// is not a JSON object, when the key is absent, or when the value is not a string: {"link": 5}
// gives null.
const std::string* text_member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// A login gives a token that lifts the download quota; without one the
// download is still tried.
std::optional<std::string> login_token(const HttpClient& client, const MetadataSettings& settings,
                                       const std::string& key) {
    // A login is tried only with a non-empty username and a password that is set; an empty
    // password still counts as set.
    if (!settings.opensubtitles_username || settings.opensubtitles_username->empty() ||
        !settings.opensubtitles_password)
        return std::nullopt;
    // Every failure (transport, size cap, bad JSON) ends in nullopt, so the download goes on
    // without a bearer token.
    try {
        HttpRequest request = service_request("POST", "/api/v1/login", key);
        metadata::set_json_body(request, Json{{"username", *settings.opensubtitles_username},
                                              {"password", *settings.opensubtitles_password}});
        // The HTTP status is not checked: an error answer that is valid JSON but has no "token"
        // string also gives nullopt.
        auto answer = metadata::try_parse_answer(metadata::send_request(client, request));
        if (!answer) return std::nullopt;
        if (const std::string* token = text_member(*answer, "token")) return *token;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The service hands out the file's address: only https (or the scheme of
// the configured service address) is fetched.
void check_link(const std::string& link) {
    const auto origin = metadata::url_origin(link);
    const auto base = metadata::url_origin(metadata::opensubtitles_base());
    if (!origin || (origin->scheme != "https" && (!base || origin->scheme != base->scheme)))
        throw Error("OpenSubtitles: download link refused (not https)");
}

// The bytes go to "<name>.part" first and are moved onto the final name only after the write
// succeeds. A failed write removes the partial file and rethrows with only the file name.
// fs::rename replaces an existing file, so a second download under the same name overwrites the
// first.
void write_file(const fs::path& path, const std::string& bytes) {
    const fs::path partial = path.string() + ".part";
    try {
        write_private_file(partial, bytes);
    } catch (const std::exception&) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw Error("cannot write " + path.filename().string());
    }
    fs::rename(partial, path);
}

}  // namespace

// tmdb_id wins over the free-text query. Only the title part from clean_title is sent as "query".
// The HTTP status is not checked, so a JSON error body comes back to the caller as is.
Json opensubtitles_search(AppState& state, const SubtitleQuery& query) {
    const std::string key = opensubtitles_key(state.settings->snapshot());
    QueryParams params{{"languages", query.lang}, {"order_by", "download_count"}};
    if (query.tmdb_id) {
        params.emplace_back("tmdb_id", *query.tmdb_id);
    } else {
        params.emplace_back("query", clean_title(query.query).title);
    }
    if (query.season) params.emplace_back("season_number", std::to_string(*query.season));
    if (query.episode) params.emplace_back("episode_number", std::to_string(*query.episode));
    HttpRequest request = service_request("GET", "/api/v1/subtitles", key);
    request.url = metadata::with_query(request.url, params);
    return metadata::parse_answer(metadata::send_request(state.http, request), request.url);
}

// The steps run in order: key, optional login, POST /download with file_id, then reading "link"
// and "file_name" from the answer, checking the link, a capped fetch, and the write under
// data_dir/subtitles. The full path of the written file is returned.
std::string opensubtitles_download(AppState& state, std::int64_t file_id) {
    const Settings settings = state.settings->snapshot();
    const std::string key = opensubtitles_key(settings);
    const auto token = login_token(state.http, settings.metadata, key);

    HttpRequest request = service_request("POST", "/api/v1/download", key);
    if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
    metadata::set_json_body(request, Json{{"file_id", file_id}});
    const Json answer = metadata::parse_answer(metadata::send_request(state.http, request), request.url);
    const std::string* link = text_member(answer, "link");
    // Without a link, the service's own "message" text, when it is a string, becomes the error.
    if (!link) {
        const std::string* message = text_member(answer, "message");
        throw Error("OpenSubtitles: " + (message ? *message : std::string("download failed")));
    }
    const std::string* file_name = text_member(answer, "file_name");
    const std::string name = file_name ? *file_name : std::string("subtitle.srt");

    check_link(*link);
    // This is a fresh request with only the URL set, so neither the Api-Key nor the bearer token
    // is sent to the file's host.
    HttpRequest fetch;
    fetch.url = *link;
    const metadata::ServiceAnswer file = metadata::send_request(state.http, fetch, kMaxSubtitleBytes);
    // Only 200 to 299 counts as success; the body of any other status is dropped.
    if (file.status < 200 || file.status > 299)
        throw Error("OpenSubtitles: download failed with HTTP status " + std::to_string(file.status));

    const fs::path folder = state.data_dir / "subtitles";
    // make_private_dir reports failure through a truthy error_code, not an exception.
    if (auto ec = make_private_dir(folder)) throw Error("cannot create the subtitles folder: " + ec.message());
    // The name comes from the service's answer, so it goes through sanitize_file_name before it is
    // joined to the folder.
    const fs::path path = folder / sanitize_file_name(name);
    write_file(path, file.body);
    return path.string();
}

}  // namespace orvane
