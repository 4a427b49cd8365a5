// The recordings table: its record and JSON form, bookings, cancel, delete
// and the list the recordings screen shows.
#include <filesystem>

#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "recorder/recorder.h"
#include "recorder/recorder_ids.h"
#include "recorder/recorder_internal.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// The message shown when a booking names a channel that no longer exists.
constexpr const char* kChannelMissing =
    "Chaîne introuvable : la liste a été mise à jour, revenez à la liste des chaînes";

Json opt_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt_json(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// Absent optional fields become JSON null rather than being left out, so every key is always
// present.
Json recording_to_json(const Recording& r) {
    Json j = Json::object();
    j["id"] = r.id;
    j["playlistId"] = opt_json(r.playlist_id);
    j["channelId"] = opt_json(r.channel_id);
    j["channelName"] = r.channel_name;
    j["title"] = r.title;
    j["streamUrl"] = r.stream_url;
    j["outputPath"] = r.output_path;
    j["status"] = r.status;
    j["scheduledStart"] = opt_json(r.scheduled_start);
    j["scheduledStop"] = opt_json(r.scheduled_stop);
    j["startedAt"] = opt_json(r.started_at);
    j["stoppedAt"] = opt_json(r.stopped_at);
    j["bytes"] = r.bytes;
    j["error"] = opt_json(r.error);
    j["poster"] = opt_json(r.poster);
    j["createdAt"] = r.created_at;
    return j;
}

std::vector<Recording> query_recordings(Statement& st) {
    std::vector<Recording> out;
    // Columns are found by name, so the query may select them in any order; a required column that
    // is missing (index below 0) or null leaves the row out.
    const int c_id = st.column_index("id"), c_playlist = st.column_index("playlist_id"),
              c_channel = st.column_index("channel_id"), c_channel_name = st.column_index("channel_name"),
              c_title = st.column_index("title"), c_url = st.column_index("stream_url"),
              c_path = st.column_index("output_path"), c_status = st.column_index("status"),
              c_start = st.column_index("scheduled_start"), c_stop = st.column_index("scheduled_stop"),
              c_started = st.column_index("started_at"), c_stopped = st.column_index("stopped_at"),
              c_bytes = st.column_index("bytes"), c_error = st.column_index("error"),
              c_poster = st.column_index("poster"), c_created = st.column_index("created_at");
    while (st.step()) {
        bool readable = true;
        for (int c : {c_id, c_channel_name, c_title, c_url, c_path, c_status, c_bytes, c_created})
            if (c < 0 || st.is_null(c)) readable = false;
        if (!readable) continue;
        Recording r;
        r.id = st.text(c_id);
        r.playlist_id = st.opt_text(c_playlist);
        r.channel_id = st.opt_text(c_channel);
        r.channel_name = st.text(c_channel_name);
        r.title = st.text(c_title);
        r.stream_url = st.text(c_url);
        r.output_path = st.text(c_path);
        r.status = st.text(c_status);
        r.scheduled_start = st.opt_int64(c_start);
        r.scheduled_stop = st.opt_int64(c_stop);
        r.started_at = st.opt_int64(c_started);
        r.stopped_at = st.opt_int64(c_stopped);
        r.bytes = st.int64(c_bytes);
        r.error = st.opt_text(c_error);
        r.poster = st.opt_text(c_poster);
        r.created_at = st.int64(c_created);
        out.push_back(std::move(r));
    }
    return out;
}

ChannelForRecording load_channel_for_recording(Connection& conn, const std::string& channel_id) {
    auto st = conn.cached("SELECT playlist_id, name, logo FROM live_channels WHERE id=?1");
    st.bind(1, channel_id);
    // Throws the user's message when no channel has this id.
    if (!st.step()) throw Error(kChannelMissing);
    return {st.opt_text(0), st.text(1), st.opt_text(2)};
}

std::optional<std::string> vod_poster(Connection& conn, const std::string& kind, const std::string& id) {
    try {
        // "episode" reads the series cover; any other kind reads the movie poster. A failed query
        // answers no poster.
        auto st = conn.cached(kind == "episode"
                                  ? "SELECT s.cover FROM vod_episodes e JOIN vod_series s ON s.id=e.series_id "
                                    "WHERE e.id=?1"
                                  : "SELECT poster FROM vod_movies WHERE id=?1");
        st.bind(1, id);
        if (st.step()) return st.opt_text(0);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

namespace {

// The booking row shared by the page's bookings and the keyword rules.
void insert_booking(Connection& conn, const std::string& id, const std::string& channel_id,
                    const ChannelForRecording& channel, const std::string& title, std::int64_t start,
                    std::int64_t stop) {
    // A booking has no source or file yet, so stream_url and output_path are empty strings; the
    // channel's logo becomes its poster.
    conn.cached("INSERT INTO recordings(id, playlist_id, channel_id, channel_name, title, stream_url, output_path, "
                "status, scheduled_start, scheduled_stop, created_at, poster) "
                "VALUES(?1,?2,?3,?4,?5,'','', 'scheduled', ?6, ?7, ?8, ?9)")
        .bind(1, id)
        .bind(2, channel.playlist_id)
        .bind(3, channel_id)
        .bind(4, channel.name)
        .bind(5, title)
        .bind(6, start)
        .bind(7, stop)
        .bind(8, now_unix())
        .bind(9, channel.logo)
        .run();
}

}  // namespace

void book_recording(Connection& conn, const std::string& channel_id, const ChannelForRecording& channel,
                    const std::string& title, std::int64_t start, std::int64_t stop) {
    // Unlike schedule_recording, the caller supplies the channel, so nothing is looked up here and
    // the new id is not returned.
    insert_booking(conn, new_recording_id(), channel_id, channel, title, start, stop);
}

std::string schedule_recording(Connection& conn, const std::string& channel_id, const std::string& title,
                               std::int64_t start, std::int64_t stop) {
    // Looks up the channel first, so a missing channel throws before any row is written.
    const ChannelForRecording channel = load_channel_for_recording(conn, channel_id);
    const std::string id = new_recording_id();
    insert_booking(conn, id, channel_id, channel, title, start, stop);
    return id;
}

void cancel_recording(Connection& conn, const std::string& id) {
    // Only a scheduled row changes; an unknown id or a row in any other status is left as it is,
    // without an error.
    conn.cached("UPDATE recordings SET status='cancelled' WHERE id=?1 AND status='scheduled'").bind(1, id).run();
}

void delete_recording(RecorderState& recorder, const std::string& id, bool delete_file) {
    try {
        kill_active_recording(recorder, id);
    } catch (const Error&) {
        // Not running: nothing to stop.
    }
    // The worker may still be writing the file (a remux) or its row; let it
    // finish so neither comes back after the delete.
    recorder.active->wait_until_finished(id);
    auto conn = recorder.db->lock();
    if (delete_file) {
        std::string path;
        try {
            // Read after the worker has ended, so after a remux this is the Matroska path.
            auto st = conn->cached("SELECT output_path FROM recordings WHERE id=?1");
            st.bind(1, id);
            if (st.step()) path = st.text(0);
        } catch (const std::exception&) {
        }
        if (!path.empty()) {
            std::error_code ec;
            // A file that is already gone or cannot be removed does not stop the row from being
            // deleted.
            fs::remove(path, ec);
        }
    }
    // An id with no row deletes nothing, without an error.
    conn->cached("DELETE FROM recordings WHERE id=?1").bind(1, id).run();
}

bool is_recording_file(Connection& conn, const std::string& path) {
    // The path must equal the stored text exactly.
    auto st = conn.cached("SELECT 1 FROM recordings WHERE output_path=?1 LIMIT 1");
    st.bind(1, path);
    return st.step();
}

std::vector<Recording> list_recordings(RecorderState& recorder, const std::optional<std::string>& status) {
    auto conn = recorder.db->lock();
    auto st = conn->cached(
        "SELECT * FROM recordings WHERE (?1 IS NULL OR status=?1) "
        "ORDER BY COALESCE(scheduled_start, started_at, created_at) DESC");
    st.bind(1, status);
    std::vector<Recording> rows = query_recordings(st);
    for (auto& r : rows) {
        if (r.status != "recording") continue;
        // The stored size of a running recording is replaced by the live file size. It stays 0
        // when the engine has no entry for it any more or the file cannot be read.
        r.bytes = 0;
        if (auto path = recorder.active->output_path(r.id)) {
            std::error_code ec;
            const auto size = fs::file_size(*path, ec);
            if (!ec) r.bytes = static_cast<std::int64_t>(size);
        }
    }
    return rows;
}

}  // namespace orvane
