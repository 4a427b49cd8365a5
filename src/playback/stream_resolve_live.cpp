// The play address of a live channel: an Xtream live path, a portal link,
// or the address an M3U list gave, with the identity to open it with.
#include <curl/curl.h>

#include <memory>

#include "core/app_state.h"
#include "core/text.h"
#include "playback/playback.h"
#include "playback/stream_resolve_internal.h"
#include "providers/xtream/xtream.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

// Only ASCII 'A' to 'Z' move, by adding 32 (for example 'H', 72, becomes 'h', 104). Every other
// byte passes through unchanged, so "HLS" in a list address compares equal to "hls".
std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// Form decoding of one query part ('+' is a blank).
std::string query_decode(std::string_view part) {
    // Plus signs become blanks before percent-decoding, so an encoded "%2B" still ends up as a
    // literal '+'. For example "a+b%2Bc" decodes to "a b+c".
    std::string plus(part);
    for (char& c : plus)
        if (c == '+') c = ' ';
    int len = 0;
    // curl allocates the decoded buffer and it must go back through curl_free, which the
    // unique_ptr does on every path. The string is built from len, not from a terminator, so
    // embedded NUL bytes are kept.
    std::unique_ptr<char, decltype(&curl_free)> out(
        curl_easy_unescape(nullptr, plus.c_str(), static_cast<int>(plus.size()), &len), &curl_free);
    // When curl cannot decode the part, the text comes back with only the plus signs replaced.
    return out ? std::string(out.get(), static_cast<std::size_t>(len)) : plus;
}

// Answers the still-encoded query of an address. It gives none when curl cannot parse the address,
// and an empty string when the address has no query. CURLU_NON_SUPPORT_SCHEME lets schemes that
// curl itself does not handle still parse.
std::optional<std::string> query_of(const std::string& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* query = nullptr;
    const CURLUcode rc = curl_url_get(url.get(), CURLUPART_QUERY, &query, 0);
    if (rc == CURLUE_NO_QUERY) return std::string();
    if (rc != CURLUE_OK || !query) return std::nullopt;
    // The query buffer belongs to curl: it is copied, then released with curl_free.
    std::string out(query);
    curl_free(query);
    return out;
}

// The user agent of a channel: the playlist's unless empty, the channel's
// own, then the settings'.
std::string channel_user_agent(const Playlist& playlist, const Json& extra, const Settings& settings) {
    // A playlist user agent that is present but empty is skipped in favour of the channel's
    // "userAgent", then the settings.
    if (playlist.user_agent && !playlist.user_agent->empty()) return *playlist.user_agent;
    if (auto own = extra_text(extra, "userAgent")) return *own;
    return settings.user_agent;
}

// Gives an empty list when extra is not an object or has no "headers" array. Entries for which
// header_line gives nothing are dropped.
std::vector<std::string> extra_headers(const Json& extra) {
    std::vector<std::string> out;
    if (!extra.is_object()) return out;
    const auto it = extra.find("headers");
    if (it == extra.end() || !it->is_array()) return out;
    for (const auto& pair : *it)
        if (auto line = header_line(pair)) out.push_back(std::move(*line));
    return out;
}

}  // namespace

// Only the credentials are percent-encoded; the stream id goes in as given. "hls" and "m3u8" pick
// ".m3u8", and any other word, unknown ones included, picks ".ts". For example, stream "42" with
// "hls" ends in "/42.m3u8".
std::string xtream_live_url(const XtreamAccount& account, std::string_view stream_id, std::string_view format) {
    const bool hls = format == "hls" || format == "m3u8";
    return account.base + "/live/" + percent_encode(account.username) + "/" + percent_encode(account.password) + "/" +
           std::string(stream_id) + (hls ? ".m3u8" : ".ts");
}

std::optional<std::string> list_url_output_format(const Playlist& playlist) {
    if (!playlist.m3u_url) return std::nullopt;
    const auto query = query_of(*playlist.m3u_url);
    if (!query) return std::nullopt;
    std::string_view rest = *query;
    // Example: the query "a=1&output=HLS" skips the part "a=1". The key "output" then matches, its
    // value lowers to "hls", and the result is "m3u8".
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        // With no '&' left, rest empties, so this part is the last one examined.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const auto eq = part.find('=');
        if (query_decode(part.substr(0, eq)) != "output") continue;
        // A bare "output" without '=' gives an empty value, which matches neither pair and yields
        // none.
        const std::string value =
            ascii_lower(eq == std::string_view::npos ? std::string() : query_decode(part.substr(eq + 1)));
        if (value == "ts" || value == "mpegts") return "ts";
        if (value == "hls" || value == "m3u8") return "m3u8";
        return std::nullopt;  // only the first "output" counts
    }
    return std::nullopt;
}

// load_play_channel throws before anything is built, for a missing or hidden channel. Each branch
// ends at the same header_safe filtering, so a user agent or referer holding CR, LF or NUL is
// dropped, not sent.
ResolvedStream resolve_live_stream(AppState& state, const std::string& channel_id,
                                   const std::optional<std::string>& format) {
    PlayChannel channel = load_play_channel(state, channel_id);
    const Playlist& playlist = channel.playlist;
    const Settings settings = settings_snapshot(*state.settings);

    ResolvedStream out;
    out.title = channel.name;
    out.kind = "live";
    out.user_agent = channel_user_agent(playlist, channel.extra, settings);

    // Any kind other than "xtream" or "stalker" takes the stored-address branch.
    const std::string kind = effective_playlist_kind(playlist);
    if (kind == "xtream") {
        const XtreamAccount account = xtream_account_of_playlist(state, playlist);
        // The explicit format wins, then the playlist preference. An empty or "auto" word falls
        // back to the list address's "output", then to "ts". For example, no argument, preference
        // "auto" and "output=m3u8" in the list address give a ".m3u8" path.
        std::string word = format ? *format : playlist.prefs.xtream_live_format;
        if (word.empty() || word == "auto") word = list_url_output_format(playlist).value_or("ts");
        out.url = xtream_live_url(account, channel.stream_id, word);
        out.referer = playlist.prefs.http_referer;
    } else if (kind == "stalker") {
        StalkerClient client = portal_client(state, playlist);
        // A channel without a "cmd" text passes an empty command.
        const std::string cmd = extra_text(channel.extra, "cmd").value_or("");
        try {
            // Any std::exception causes a single refresh and retry; a failure on the retry
            // propagates to the caller.
            out.url = stalker_create_link(client, cmd, "itv", "");
        } catch (const std::exception&) {
            // The cached token may have expired: one new handshake, one more try.
            refresh_stalker_token(state, client, playlist.id);
            out.url = stalker_create_link(client, cmd, "itv", "");
        }
        // Portal streams always use the MAG user agent, replacing the one chosen above.
        out.user_agent = kMagUserAgent;
    } else {
        out.url = read_channel_stream_url(state, channel_id);
        out.headers = extra_headers(channel.extra);
        // The channel's own "referer" wins over the playlist preference.
        out.referer = extra_text(channel.extra, "referer");
        if (!out.referer) out.referer = playlist.prefs.http_referer;
    }
    out.user_agent = header_safe(out.user_agent);
    out.referer = header_safe(out.referer);
    return out;
}

}  // namespace orvane
