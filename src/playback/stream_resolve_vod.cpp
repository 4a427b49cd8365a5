// The play address of a film or an episode: an Xtream film or series path,
// a portal "vod" link, or the address an M3U list gave.
#include "core/app_state.h"
#include "core/db.h"
#include "playback/playback.h"
#include "playback/stream_resolve_internal.h"
#include "profiles/profiles.h"
#include "providers/xtream/xtream.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

// Six columns each: playlist id, provider id, container extension, stored
// address, title, episode number; then whether the item is adult.
constexpr const char* kMovieSql =
    "SELECT playlist_id, stream_id, container_ext, stream_url, name, 0, is_adult FROM vod_movies WHERE id=?1";
// The SQL builds the title; for example series "X", season 1, episode 3, title "Pilot" gives "X -
// S01E03 Pilot". A NULL in any piece makes the whole title NULL, which text_column rejects. The
// adult flag comes from the series, not the episode.
constexpr const char* kEpisodeSql =
    "SELECT e.playlist_id, e.episode_id, e.container_ext, e.stream_url, "
    "s.name || ' - S' || printf('%02d', e.season) || 'E' || printf('%02d', e.episode) || ' ' || e.title, "
    "e.episode, s.is_adult FROM vod_episodes e JOIN vod_series s ON s.id=e.series_id WHERE e.id=?1";

// episode is 0 for films, from the literal 0 in kMovieSql.
struct VodRow {
    std::string playlist_id;
    std::string provider_id;
    std::optional<std::string> container_ext;
    std::optional<std::string> stored_url;
    std::string title;
    std::int64_t episode = 0;
    bool is_adult = false;
};

// Type mismatches throw here. read_vod_row turns every such throw into the "introuvable" message.
std::string text_column(const Statement& row, int i) {
    if (row.column_type(i) != ColumnType::Text) throw Error("column is not text");
    return row.text(i);
}

// Only NULL gives none; any other non-text type still throws.
std::optional<std::string> opt_text_column(const Statement& row, int i) {
    if (row.column_type(i) == ColumnType::Null) return std::nullopt;
    return text_column(row, i);
}

std::int64_t int_column(const Statement& row, int i) {
    if (row.column_type(i) != ColumnType::Integer) throw Error("column is not an integer");
    return row.int64(i);
}

VodRow read_vod_row(AppState& state, bool episode, const std::string& id) {
    const char* missing = episode ? "épisode introuvable" : "film introuvable";
    // This is computed before the database lock is taken; it reads settings and the unlock state
    // only.
    const bool hide_adult = hide_adult_content(state);
    VodRow r;
    try {
        // The database lock lives only inside this try block and is released before the adult
        // check below.
        auto conn = state.db->lock();
        auto row = conn->cached(episode ? kEpisodeSql : kMovieSql);
        row.bind(1, id);
        if (!row.step()) throw NoRowError("query returned no rows");
        r.playlist_id = text_column(row, 0);
        r.provider_id = text_column(row, 1);
        r.container_ext = opt_text_column(row, 2);
        r.stored_url = opt_text_column(row, 3);
        r.title = text_column(row, 4);
        r.episode = int_column(row, 5);
        // Only a non-zero integer counts as adult; NULL or another type counts as not adult.
        r.is_adult = row.column_type(6) == ColumnType::Integer && row.int64(6) != 0;
    } catch (const std::exception&) {
        throw Error(missing);
    }
    // While adult content is hidden, an adult title is as good as absent.
    if (hide_adult && r.is_adult) throw Error(missing);
    return r;
}

}  // namespace

ResolvedStream resolve_vod_stream(AppState& state, const std::string& kind, const std::string& id) {
    // Any kind other than "episode" reads the film table, while out.kind keeps the given word.
    const bool episode = kind == "episode";
    const VodRow row = read_vod_row(state, episode, id);
    const Playlist playlist = load_playlist(*state.db, row.playlist_id);
    const Settings settings = settings_snapshot(*state.settings);

    ResolvedStream out;
    out.title = row.title;
    out.kind = kind;
    const std::string playlist_kind = effective_playlist_kind(playlist);
    if (playlist_kind == "xtream") {
        const XtreamAccount account = xtream_account_of_playlist(state, playlist);
        // A missing or empty container extension falls back to "mp4".
        const std::string ext = row.container_ext && !row.container_ext->empty() ? *row.container_ext : "mp4";
        out.url = episode ? xtream_series_url(account, row.provider_id, ext)
                          : xtream_movie_url(account, row.provider_id, ext);
        // Here a playlist user agent that is present is taken even when empty; only an absent one
        // falls back to the settings.
        out.user_agent = playlist.user_agent ? *playlist.user_agent : settings.user_agent;
        out.referer = playlist.prefs.http_referer;
    } else if (playlist_kind == "stalker") {
        StalkerClient client = portal_client(state, playlist);
        // The stored address serves as the portal command. The episode number goes along for
        // episodes, an empty text for films.
        out.url = stalker_create_link(client, row.stored_url.value_or(""), "vod",
                                      episode ? std::to_string(row.episode) : std::string());
    } else {
        // A NULL stored address yields an empty play address.
        out.url = row.stored_url.value_or("");
        out.user_agent = playlist.user_agent;
        out.referer = playlist.prefs.http_referer;
    }
    out.user_agent = header_safe(out.user_agent);
    out.referer = header_safe(out.referer);
    return out;
}

}  // namespace orvane
