#pragma once
// M3U and M3U8 lists: the pure parser, the catalogue keys derived from it,
// and the import of an M3U playlist into the catalogue.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utf8.h"  // make_valid_utf8, used on every list before parsing

namespace orvane {

struct AppState;
struct Playlist;

// One stream of a list.
struct M3uEntry {
    std::string title;
    std::string address;
    std::optional<std::string> tvg_id;
    std::optional<std::string> tvg_name;
    std::optional<std::string> tvg_logo;
    std::optional<std::string> group;
    std::optional<std::int64_t> channel_number;
    std::optional<std::string> catchup;         // kept even when empty
    std::optional<std::string> catchup_source;  // kept even when empty
    std::optional<std::int64_t> catchup_days;
    std::optional<std::string> user_agent;
    std::optional<std::string> referrer;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The result of one parse: the entries and the values of the (last) header line.
struct M3uList {
    std::vector<M3uEntry> entries;
    std::optional<std::string> guide_url;
    std::optional<std::string> catchup;
    std::optional<std::string> catchup_source;
};

// Parses a whole list. Never fails: what cannot be used is skipped.
M3uList parse_m3u(std::string_view text);

// The same parse handing each entry over as soon as its address line is read,
// so large lists need not be held as entries. Answers the list-level values
// (entries left empty). An exception thrown by on_entry stops the parse.
M3uList for_each_m3u_entry(std::string_view text, const std::function<void(M3uEntry&&)>& on_entry);

// Only the list-level values (a quick pass over the header lines).
M3uList m3u_list_values(std::string_view text);

// Attributes of one line ("key=value key2=\"quoted value\""), keys in ASCII lower case.
std::map<std::string, std::string> parse_m3u_attributes(std::string_view text);

// MD5 of the text as lower-case hex without leading zeros (1 to 32 digits).
std::string m3u_digest_key(std::string_view text);
using M3uDigest = std::array<unsigned char, 16>;
M3uDigest m3u_digest(std::string_view text);
std::string m3u_digest_hex(const M3uDigest& digest);  // as m3u_digest_key

// The stored stream options of a live entry (column extra_json).
std::string m3u_stream_options_json(const M3uEntry& entry, const M3uList& list);

// True when name is an RFC 7230 token and neither name nor value holds CR, LF or NUL.
bool is_safe_header_pair(std::string_view name, std::string_view value);

// What an entry becomes in the catalogue.
enum class M3uKind { Live, Movie, Episode };
M3uKind classify_m3u_entry(const M3uEntry& entry);

// The text after the last "." of the address, cut before its first "?".
std::string m3u_container_ext(std::string_view address);

struct M3uSeriesParts {
    std::string name;
    std::int64_t season = 1;
    std::int64_t episode = 0;
};

// Series name, season and episode of an episode title ("Show S01E02").
class M3uEpisodeMatcher {
public:
    M3uEpisodeMatcher();
    ~M3uEpisodeMatcher();
    M3uEpisodeMatcher(const M3uEpisodeMatcher&) = delete;
    M3uEpisodeMatcher& operator=(const M3uEpisodeMatcher&) = delete;
    M3uSeriesParts match(std::string_view title) const;

private:
    void* code_ = nullptr;
    void* data_ = nullptr;
};

// Full Unicode lower case of a UTF-8 text (series keys).
std::string unicode_lower(std::string_view text);

// Where the copy of a downloaded list is kept: <data>/m3u/<safe form of the id>.m3u.
std::string m3u_copy_file_name(std::string_view playlist_id);

// Refreshes the catalogue of an M3U playlist: through the Xtream interface
// when the list address hides a panel (try_xtream), else from the list text.
// Tests replace the pacer's sleep and shorten the Xtream stall limit.
struct M3uImportOptions {
    std::function<void(std::chrono::nanoseconds)> pacer_sleeper;
    std::chrono::milliseconds xtream_stall = std::chrono::milliseconds(120'000);
};
void import_m3u_playlist(AppState& state, const Playlist& playlist, bool try_xtream,
                         const M3uImportOptions& options = {});

}  // namespace orvane
