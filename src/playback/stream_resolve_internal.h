#pragma once
// Pieces shared by the play-address resolvers; only they and their tests use
// them.
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/lookup_errors.h"
#include "core/json.h"
#include "providers/stalker/stalker.h"
#include "catalogue/playlist.h"
#include "catalogue/playlist_queries.h"

namespace orvane {

class Connection;

inline constexpr const char* kChannelNotFound = "chaîne introuvable";
inline constexpr const char* kMagUserAgent =
    "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 "
    "Safari/533.3";

// A channel about to be played, with its playlist, read under one lock.
struct PlayChannel {
    std::string id;
    std::string playlist_id;
    std::string stream_id;
    std::string name;
    bool is_adult = false;
    Json extra;  // extra_json; null when missing or unreadable
    std::optional<std::string> catchup_source;
    Playlist playlist;
};

// Fails with "chaîne introuvable" for a channel that is missing, does not
// map, or is an adult channel while adult content is hidden; with the
// playlist lookup text for its playlist.
PlayChannel load_play_channel(AppState& state, const std::string& channel_id);

// The stored address of a channel; none for NULL. Throws NoRowError.
std::optional<std::string> channel_stream_url(Connection& conn, const std::string& channel_id);
// The same under the database lock, failing with the channel lookup text.
std::string read_channel_stream_url(AppState& state, const std::string& channel_id);

// A portal client for the playlist holding the cached token, or a fresh one
// from a handshake (which is not stored).
StalkerClient portal_client(AppState& state, const Playlist& playlist);

// A member of extra_json when it is a JSON text.
std::optional<std::string> extra_text(const Json& extra, std::string_view key);

// Text that may go into a request header: no CR, LF or NUL.
bool is_header_safe(std::string_view text);
// The text when it is header-safe, else none.
std::optional<std::string> header_safe(std::optional<std::string> text);

}  // namespace orvane
