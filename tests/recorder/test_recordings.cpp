// Bookings, cancel, delete and the list of recordings; reminders.
#include "core/clock.h"
#include "core/error.h"
#include "recorder_test_support.h"

namespace orvane::testing {
namespace {

TEST(Recordings, BookCancelAndList) {
    RecorderFixture f;
    f.add_channel("pl::1", "pl", "Sport 1", "http://img/1.png");
    std::string a, b;
    {
        auto conn = f.app.state().db->lock();
        try {
            // An id that is not among the channels is refused with this message.
            schedule_recording(*conn, "pl::gone", "X", 1, 2);
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Chaîne introuvable : la liste a été mise à jour, revenez à la liste des chaînes");
        }
        a = schedule_recording(*conn, "pl::1", "Match", 3000, 2000);  // times stored as sent
        b = schedule_recording(*conn, "pl::1", "Match", 3000, 2000);  // a second row for the same programme
        // Rows made by hand: one completed with a start time, and one left in recording status
        // with no process behind it.
        conn->exec("INSERT INTO recordings(id, channel_name, title, stream_url, output_path, status, started_at, "
                   "created_at) VALUES('started', 'Film', 'F', 'http://x', '/nowhere.ts', 'completed', 5000, 1)");
        conn->exec("INSERT INTO recordings(id, channel_name, title, stream_url, output_path, status, created_at) "
                   "VALUES('old', 'Film', 'F', 'http://x', '', 'recording', 100)");
        // Cancelling a booking marks it cancelled. Cancelling a finished row or an unknown id must
        // not throw.
        cancel_recording(*conn, a);
        cancel_recording(*conn, "started");  // not a booking: unchanged
        cancel_recording(*conn, "absent");
    }
    EXPECT_NE(a, b);
    // The booking copies the playlist, channel name and poster from the channel, and leaves the
    // stream address and output path empty.
    EXPECT_EQ(f.app.rows("SELECT status, playlist_id, channel_name, poster, stream_url, output_path FROM recordings "
                         "WHERE id='" + b + "'"),
              std::vector<std::string>{"scheduled|pl|Sport 1|http://img/1.png||"});

    // Booked start, then start time, then creation time, newest first.
    std::vector<std::string> order;
    for (const auto& r : list_recordings(f.recorder, std::nullopt)) order.push_back(r.id + ":" + r.status);
    std::vector<std::string> want = {"started:completed", a + ":cancelled", b + ":scheduled", "old:recording"};
    // a and b share the booked start 3000, so either may come first.
    if (order[1] != want[1]) std::swap(want[1], want[2]);  // equal booked starts: either order
    EXPECT_EQ(order, want);

    // A row left "recording" by an earlier run has nothing watching it.
    const auto running = list_recordings(f.recorder, std::string("recording"));
    ASSERT_EQ(running.size(), 1u);
    // Nothing watches old, so its live size reads 0 and stopping it throws.
    EXPECT_EQ(running[0].bytes, 0);
    EXPECT_THROW(kill_active_recording(f.recorder, "old"), Error);
}

TEST(Recordings, JsonFormKeepsTheTableOrder) {
    Recording r;
    r.id = "i";
    r.channel_id = "pl::1";
    r.channel_name = "C";
    r.title = "T";
    r.status = "scheduled";
    r.scheduled_start = 10;
    r.scheduled_stop = 20;
    r.created_at = 5;
    r.poster = "p";
    // Unset optional fields come out as null, and the keys follow the column order of the table.
    EXPECT_EQ(recording_to_json(r).dump(),
              R"({"id":"i","playlistId":null,"channelId":"pl::1","channelName":"C","title":"T","streamUrl":"",)"
              R"("outputPath":"","status":"scheduled","scheduledStart":10,"scheduledStop":20,"startedAt":null,)"
              R"("stoppedAt":null,"bytes":0,"error":null,"poster":"p","createdAt":5})");
}

TEST(Recordings, DeleteKeepsOrRemovesTheFile) {
    RecorderFixture f;
    const auto file = f.out_dir / "kept.ts";
    // The same id r is inserted in both passes; that works only because the first delete removed
    // the row.
    for (bool remove : {false, true}) {
        std::ofstream(file) << "data";
        f.app.exec("INSERT INTO recordings(id, channel_name, title, stream_url, output_path, status, created_at) "
                   "VALUES('r', 'Film', 'F', 'http://x', '" + file.string() + "', 'completed', 1)");
        delete_recording(f.recorder, "r", remove);
        EXPECT_EQ(std::filesystem::exists(file), !remove);
        EXPECT_EQ(f.app.count("SELECT COUNT(*) FROM recordings"), 0);
    }
}

TEST(Reminders, AddListDelete) {
    RecorderFixture f;
    // With the clock pinned at 1000, the ended reminder and the order of the list are fixed.
    set_unix_clock_for_tests([] { return 1000; });
    f.add_channel("pl::1", "pl", "Sport 1");
    auto conn = f.app.state().db->lock();
    EXPECT_THROW(add_reminder(*conn, "pl::gone", "X", 2000, 3000), std::exception);
    const std::string later = add_reminder(*conn, "pl::1", "Plus tard", 5000, 6000);
    const std::string soon = add_reminder(*conn, "pl::1", "Bientôt", 1100, 2000);
    // This reminder stops exactly at the pinned 1000 and already counts as ended.
    add_reminder(*conn, "pl::1", "Fini", 100, 1000);  // ended: not listed
    const Json list = list_reminders(*conn);
    ASSERT_EQ(list.size(), 2u);
    // The list is ordered by start, so Bientôt at 1100 comes before Plus tard at 5000. The channel
    // name is filled in from the channel.
    EXPECT_EQ(list[0].dump(), R"({"id":")" + soon +
                                  R"(","channelId":"pl::1","channelName":"Sport 1","title":"Bientôt","start":1100,"stop":2000})");
    delete_reminder(*conn, later);
    EXPECT_EQ(list_reminders(*conn).size(), 1u);
    set_unix_clock_for_tests(nullptr);
}

}  // namespace
}  // namespace orvane::testing
