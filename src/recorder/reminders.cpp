// Programme reminders: a row per programme the user wants to be told about.
#include "core/clock.h"
#include "core/db.h"
#include "recorder/recorder.h"
#include "recorder/recorder_ids.h"

namespace orvane {

// Stores one reminder under a fresh id from new_recording_id and returns that id to the caller.
// Start and stop are written as given, with no check that stop comes after start, and the notified
// column that fire_due_reminders reads is not set here.
std::string add_reminder(Connection& conn, const std::string& channel_id, const std::string& title,
                         std::int64_t start, std::int64_t stop) {
    const std::string id = new_recording_id();
    conn.cached("INSERT INTO reminders(id, channel_id, title, start, stop) VALUES(?1,?2,?3,?4,?5)")
        .bind(1, id)
        .bind(2, channel_id)
        .bind(3, title)
        .bind(4, start)
        .bind(5, stop)
        .run();
    return id;
}

// Lists the reminders whose stop is still after now, earliest start first, each with its channel's
// name; a reminder whose channel has no row in live_channels drops out through the join.
Json list_reminders(Connection& conn) {
    Json out = Json::array();
    auto st = conn.cached(
        "SELECT r.id, r.channel_id, lc.name, r.title, r.start, r.stop FROM reminders r "
        "JOIN live_channels lc ON lc.id=r.channel_id WHERE r.stop > ?1 ORDER BY r.start");
    st.bind(1, now_unix());
    while (st.step()) {
        bool readable = true;
        // A NULL in any of the six columns skips that row rather than failing the whole list.
        for (int c = 0; c < 6; ++c)
            if (st.is_null(c)) readable = false;
        if (!readable) continue;
        Json j = Json::object();
        j["id"] = st.text(0);
        j["channelId"] = st.text(1);
        j["channelName"] = st.text(2);
        j["title"] = st.text(3);
        j["start"] = st.int64(4);
        j["stop"] = st.int64(5);
        out.push_back(std::move(j));
    }
    return out;
}

void delete_reminder(Connection& conn, const std::string& id) {
    conn.cached("DELETE FROM reminders WHERE id=?1").bind(1, id).run();
}

}  // namespace orvane
