// The recorder's part of a scheduler pass: bookings that are due and
// reminders that are due. jobs/ runs the pass on its timer.
#include "core/db.h"
#include "core/events.h"
#include "core/log.h"
#include "recorder/desktop_notifier.h"
#include "recorder/recorder.h"
#include "recorder/recorder_internal.h"
#include "settings/settings.h"

namespace orvane {

// Returns each scheduled booking whose start, less the before-buffer, has been reached, paired
// with the seconds left until its end. A booking whose end has already passed is marked failed
// instead of being returned. If the query itself fails, the pass returns no bookings.
std::vector<DueBooking> take_due_bookings(RecorderState& recorder, std::int64_t now, const Settings& settings) {
    std::vector<Recording> bookings;
    try {
        auto conn = recorder.db->lock();
        // The condition is scheduled_start - buffer_before <= now; with a start of 1000 and a
        // buffer of 60, the booking is due from now = 940 onward.
        auto st = conn->cached("SELECT * FROM recordings WHERE status='scheduled' AND scheduled_start - ?1 <= ?2");
        st.bind(1, static_cast<std::int64_t>(settings.recording.buffer_before_secs)).bind(2, now);
        bookings = query_recordings(st);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<DueBooking> due;
    for (auto& booking : bookings) {
        // A booking with no stop is given one hour from now, and the after-buffer is added in both
        // cases. For example, stop 2000, buffer 120 and now 1500 give end 2120 and a duration of
        // 620.
        const std::int64_t end = booking.scheduled_stop.value_or(now + 3600) +
                                 static_cast<std::int64_t>(settings.recording.buffer_after_secs);
        if (end > now) {
            due.push_back({std::move(booking), end - now});
            continue;
        }
        // Marking the booking failed is best effort: if the update throws, the booking stays
        // scheduled and the next pass selects it again.
        try {
            auto conn = recorder.db->lock();
            conn->cached("UPDATE recordings SET status='failed', error='Horaire dépassé' WHERE id=?1")
                .bind(1, booking.id)
                .run();
        } catch (const std::exception&) {
        }
    }
    return due;
}

// Starts the recording under the booking's own id for due.duration_secs seconds. If
// start_recording throws, the booking is marked failed with the exception's text. A
// recording:changed event is then sent even when that update itself failed.
void start_due_booking(RecorderState& recorder, const DueBooking& due, const std::string& source_url,
                       const std::optional<std::string>& user_agent) {
    const Recording& b = due.booking;
    try {
        start_recording(recorder, {.playlist_id = b.playlist_id,
                                   .channel_id = b.channel_id,
                                   .channel_name = b.channel_name,
                                   .title = b.title,
                                   .source_url = source_url,
                                   .user_agent = user_agent,
                                   .duration_secs = due.duration_secs,
                                   .poster = b.poster,
                                   .recording_id = b.id});
    } catch (const std::exception& failure) {
        auto conn = recorder.db->lock();
        try {
            conn->cached("UPDATE recordings SET status='failed', error=?2 WHERE id=?1")
                .bind(1, b.id)
                .bind(2, std::string(failure.what()))
                .run();
        } catch (const std::exception&) {
        }
        if (recorder.events) recorder.events->emit("recording:changed", Json{{"id", b.id}, {"status", "failed"}});
    }
}

// For each unnotified reminder that starts within 120 seconds, sends a reminder:due event and a
// desktop notification, then sets notified=1 so the reminder fires only once.
void fire_due_reminders(RecorderState& recorder, std::int64_t now) {
    struct Due {
        std::string id, channel, title;
        std::int64_t start;
    };
    std::vector<Due> due;
    try {
        auto conn = recorder.db->lock();
        auto st = conn->cached(
            "SELECT r.id, lc.name, r.title, r.start FROM reminders r JOIN live_channels lc ON lc.id=r.channel_id "
            "WHERE r.notified=0 AND r.start - ?1 <= 120");
        st.bind(1, now);
        while (st.step()) {
            if (st.is_null(0) || st.is_null(1) || st.is_null(2) || st.is_null(3)) continue;
            due.push_back({st.text(0), st.text(1), st.text(2), st.int64(3)});
        }
    } catch (const std::exception&) {
        return;
    }
    for (const auto& r : due) {
        if (recorder.events)
            recorder.events->emit("reminder:due",
                                  Json{{"id", r.id}, {"channel", r.channel}, {"title", r.title}, {"start", r.start}});
        if (recorder.notifier) recorder.notifier->show("Rappel : " + r.title, "Commence bientôt sur " + r.channel);
        // If setting notified fails, the same reminder is fired again on the next pass.
        try {
            auto conn = recorder.db->lock();
            conn->cached("UPDATE reminders SET notified=1 WHERE id=?1").bind(1, r.id).run();
        } catch (const std::exception&) {
        }
    }
}

}  // namespace orvane
