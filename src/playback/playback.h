#pragma once
// What other areas may use of playback: the play addresses of channels,
// catch-up programmes, films and episodes (one reply shape for all of them),
// the user's external player, and the controller of mpv instances.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane {

struct AppState;
struct Playlist;
struct Settings;
struct XtreamAccount;

// What every player is handed: the address and the HTTP identity to open it
// with. Texts that could break a request line (CR, LF, NUL) never get here.
struct ResolvedStream {
    std::string url;
    std::optional<std::string> user_agent;
    std::optional<std::string> referer;
    std::vector<std::string> headers;  // "Name: value"
    std::string title;
    std::string kind;  // "live", "catchup", or the kind a film or episode was asked with
};

// Compact JSON with the keys url, userAgent, referer, headers, title, kind.
Json resolved_stream_to_json(const ResolvedStream& stream);

// The fresh play address of a live channel; `format` overrides the
// playlist's Xtream live format. Blocking (a portal may be asked): run it on
// a task. Throws Error with the text for the page.
ResolvedStream resolve_live_stream(AppState& state, const std::string& channel_id,
                                   const std::optional<std::string>& format);

// The archive address of a past programme of a channel (start and stop in
// Unix seconds, before the catch-up time offset). Blocking.
ResolvedStream resolve_catchup_url(AppState& state, const std::string& channel_id, std::int64_t start,
                                   std::int64_t stop);

// A film ("movie", or any kind but "episode") or an episode. Blocking.
ResolvedStream resolve_vod_stream(AppState& state, const std::string& kind, const std::string& id);

// Address pieces shared with the recorder and the tests.
std::string xtream_live_url(const XtreamAccount& account, std::string_view stream_id, std::string_view format);
// "ts" or "m3u8" from the first "output" key of the list address's query.
std::optional<std::string> list_url_output_format(const Playlist& playlist);
// ["Name", "value", ...] gives "Name: value"; anything else, a name that is
// not an HTTP token or a value holding CR, LF or NUL gives none.
std::optional<std::string> header_line(const Json& pair);

// ---- external player ----

// Starts the configured player (the one named, else the default one, else
// the first) with its argument template filled in; does not wait for it.
// Throws Error "Aucun lecteur externe configuré", a refusal of an address
// that is neither a network address nor an absolute file path, or the
// system's start failure ("... (os error N)").
void launch_external_player(const Settings& settings, const std::optional<std::string>& player_id,
                            const std::string& url);
// A template split at Unicode white space, "{url}" replaced in each piece;
// the address alone for a blank template.
std::vector<std::string> external_player_args(std::string_view tmpl, const std::string& url);
bool is_external_player_address(std::string_view url);

}  // namespace orvane
