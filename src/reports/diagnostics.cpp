// The diagnostics text of the troubleshooting page: what this installation
// is, how it plays, the state of every playlist and the end of the log.
#include "core/app_state.h"
#include "core/db.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"
#include "settings/app_info.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

// Runs a count query whose single parameter is the playlist id. A missing row or any database
// error gives 0, so one failed count does not stop the report.
std::int64_t count_or_zero(Connection& conn, std::string_view sql, const std::string& playlist_id) {
    try {
        auto stmt = conn.cached(sql);
        stmt.bind(1, playlist_id);
        return stmt.step() ? stmt.int64(0) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Appends one line per playlist, for example "playlist 'News' [m3u] channels=120 epg_mapped=80
// updated=None error=None"; a row with a NULL id, name or kind is skipped.
void write_playlists(Connection& conn, std::string& out) {
    try {
        auto stmt = conn.cached("SELECT id, name, kind, updated_at, last_error FROM playlists");
        while (stmt.step()) {
            if (stmt.is_null(0) || stmt.is_null(1) || stmt.is_null(2)) continue;  // a row that does not read
            const std::string id = stmt.text(0);
            // These counts run on the same connection while the outer statement is still stepping,
            // under the lock the caller already holds.
            const std::int64_t channels =
                count_or_zero(conn, "SELECT COUNT(*) FROM live_channels WHERE playlist_id=?1", id);
            const std::int64_t mapped = count_or_zero(
                conn,
                "SELECT COUNT(*) FROM epg_mappings m JOIN live_channels lc ON lc.id=m.live_channel_id "
                "WHERE lc.playlist_id=?1",
                id);
            out += "playlist '" + stmt.text(1) + "' [" + stmt.text(2) + "] channels=" + std::to_string(channels) +
                   " epg_mapped=" + std::to_string(mapped) + " updated=";
            // The optional columns are written as None or Some(...), and the error text is quoted
            // by debug_quoted.
            out += stmt.is_null(3) ? "None" : "Some(" + std::to_string(stmt.int64(3)) + ")";
            out += " error=";
            out += stmt.is_null(4) ? "None" : "Some(" + debug_quoted(stmt.text(4)) + ")";
            out += "\n";
        }
    } catch (const std::exception&) {
        // The lines written so far stay; the rest of the text goes on.
    }
}

}  // namespace

// Builds the report text in order: version, system, video engine, ffmpeg, playback settings,
// whether a TMDB key is set, one line per playlist, then the last kDiagnosticsLogLines lines of
// the log file.
std::string diagnostics_report(AppState& state) {
    const AppInfo info = build_app_info(state);
    const Settings settings = settings_snapshot(*state.settings);
    // The database lock is held from here to the return, including while the log file is read and
    // the secrets are gathered.
    auto conn = state.db->lock();

    std::string out;
    out += "Orvane Player " + info.version + " (tarnovelt)\n";
    out += "LINUX \u00B7 " + os_pretty_name() + " \u00B7 " + kernel_release() + "\n";
    out += "libVLC: " + engine_version() + "\n";
    out += "ffmpeg: " + info.ffmpeg_path + " (" + flag(info.ffmpeg_available) + ")\n";
    out += "hwdec=" + settings.mpv_video.hwdec + " deinterlace=" + flag(settings.mpv_video.deinterlace) +
           " cache=" + std::to_string(settings.mpv_video.cache_secs) + "s proxy=" + flag(settings.proxy.enabled) +
           "\n";
    const auto& key = settings.metadata.tmdb_api_key;
    // Only "user" or "none" is written here, never the key itself; a key made only of white space
    // counts as none.
    out += std::string("tmdb key: ") + (key && !trim_white_space(*key).empty() ? "user" : "none") + "\n";
    write_playlists(*conn, out);
    out += "\n--- derniers logs ---\n";
    for (const auto& line : read_last_lines(state.data_dir / kLogFileName, kDiagnosticsLogLines)) out += line + "\n";

    // Every known secret from the database and the settings is scrubbed and URLs are redacted over
    // the whole text, log lines included.
    return redact_urls(scrub_secrets(out, known_secrets(*conn, settings)));
}

}  // namespace orvane
