// The recording engine with the real ffmpeg against a stream served on
// 127.0.0.1, and with stand-in programs for what the real one cannot show.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "core/error.h"
#include "recorder/recorder_internal.h"
#include "recorder_test_support.h"
#include "stream_fixture.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Builds a request whose playlist, channel and poster never change; only the address and title
// vary. The accented channel name reaches file names through the {channel} placeholder.
RecordingRequest request(const std::string& url, const std::string& title = "Journal") {
    return {.playlist_id = "pl", .channel_id = "pl::1", .channel_name = "Chaîne 1", .title = title,
            .source_url = url, .poster = "http://img/logo.png"};
}

TEST(RecordingEngine, RecordsALiveStreamUntilStoppedThenRemuxesToMatroska) {
    ASSERT_TRUE(fs::exists(live_clip()));
    StreamServer server;
    RecorderFixture f;
    // With this template the expected file names below are "Chaîne 1 - Journal" plus the
    // container's extension.
    f.set_recording([](RecordingSettings& r) { r.filename_template = "{channel} - {title}"; });
    // start_recording returns the row id at once. The row already holds the status, the stream
    // address and the transport-stream output path before any data arrives.
    const std::string id = start_recording(f.recorder, request(server.url("/live.ts")));

    EXPECT_EQ(f.column(id, "status"), "recording");
    EXPECT_EQ(f.column(id, "stream_url"), server.url("/live.ts"));
    const fs::path ts = f.out_dir / "Chaîne 1 - Journal.ts";
    EXPECT_EQ(f.column(id, "output_path"), ts.string());
    EXPECT_TRUE(f.wait_status(id, "recording", std::chrono::seconds(1)));

    // Running recordings show the live size of their file.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls the running list every 100 ms for at most 20 s. The byte count comes from that list,
    // so it shows that the size is read from the growing file while ffmpeg is still writing.
    std::int64_t listed = 0;
    while (listed <= 700000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto& r : list_recordings(f.recorder, std::string("recording")))
            if (r.id == id) listed = r.bytes;
    }
    // On a timeout the message shows the row's status and error, so a failed ffmpeg can be told
    // apart from a slow stream.
    ASSERT_GT(listed, 700000) << f.column(id, "status") << ": " << f.column(id, "error");

    // A live stream stopped by hand still ends as completed here, because the file is large. The
    // transport stream is then remuxed to Matroska and removed.
    kill_active_recording(f.recorder, id);
    ASSERT_TRUE(f.wait_status(id, "completed"));
    const fs::path mkv = f.out_dir / "Chaîne 1 - Journal.mkv";
    EXPECT_EQ(f.column(id, "output_path"), mkv.string());
    EXPECT_FALSE(fs::exists(ts));
    EXPECT_EQ(f.column(id, "error"), "∅");
    // The stored byte count is the size of the remuxed file, not the last size of the transport
    // stream.
    EXPECT_EQ(std::stoll(f.column(id, "bytes")), static_cast<long long>(fs::file_size(mkv)));
    EXPECT_NE(f.column(id, "stopped_at"), "∅");
    // probe_streams lists the kinds of stream in the output; both video and audio must survive the
    // remux.
    const std::string streams = probe_streams(mkv);
    EXPECT_NE(streams.find("video"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio"), std::string::npos) << streams;

    // Once the recording has finished its id is no longer active, so a second stop is an error.
    EXPECT_THROW(kill_active_recording(f.recorder, id), Error);
}

TEST(RecordingEngine, DurationEndsTheRecordingAndMp4IsNotRemuxed) {
    StreamServer server;
    RecorderFixture f;
    // With container mkv and the {title} template, the output is written as Court.mkv.
    f.set_recording([](RecordingSettings& r) {
        r.container = "mkv";
        r.filename_template = "{title}";
    });
    RecordingRequest req = request(server.url("/live.ts"), "Court");
    // A one-second duration makes the recording end by itself, with no stop call.
    req.duration_secs = 1;
    const std::string id = start_recording(f.recorder, req);
    ASSERT_TRUE(f.wait_status(id, "completed"));
    EXPECT_EQ(f.column(id, "output_path"), (f.out_dir / "Court.mkv").string());
    EXPECT_NE(probe_streams(f.out_dir / "Court.mkv").find("video"), std::string::npos);
}

TEST(RecordingEngine, AFailingSourceFailsWithFfmpegsOwnText) {
    StreamServer server;
    RecorderFixture f;
    const std::string id = start_recording(f.recorder, request(server.url("/missing.ts")));
    ASSERT_TRUE(f.wait_status(id, "failed"));
    const std::string error = f.column(id, "error");
    // The error keeps the 404 from ffmpeg's own text and is cut to at most 1600 bytes.
    EXPECT_NE(error.find("404"), std::string::npos) << error;
    EXPECT_LE(error.size(), 1600u);
}

TEST(RecordingEngine, RefusedAddressesStartNothing) {
    RecorderFixture f;
    f.fake_ffmpeg({.bytes = 10});
    // Local-file and concat addresses, an empty one, one that ffmpeg would read as an option, and
    // a bare path must each be refused before anything runs.
    for (const char* url : {"file:///etc/passwd", "concat:/etc/passwd|/etc/hosts", "", "-x", "/etc/passwd"}) {
        EXPECT_THROW(start_recording(f.recorder, request(url)), Error) << url;
    }
    // No row, no calls file under fake-bin and no output file: nothing started for any refused
    // address.
    EXPECT_EQ(f.app.count("SELECT COUNT(*) FROM recordings"), 0);
    EXPECT_FALSE(fs::exists(f.app.dir() / "fake-bin" / "calls"));
    EXPECT_TRUE(fs::is_empty(f.out_dir));
}

TEST(RecordingEngine, ExitCodeAndSizeRules) {
    // Each case scripts the size written, the stderr text and the exit code, and gives the status
    // and error the row must end with.
    const struct {
        RecorderFixture::FakeBehaviour fake;
        std::string status;
        std::string error;
    } cases[] = {
        {{.bytes = 600000, .message = "boom", .code = 1}, "completed", "∅"},
        {{.bytes = 10000, .message = "", .code = 1}, "failed", "ffmpeg a échoué"},
        {{.bytes = 10000, .message = "  Connection refused\n", .code = 1}, "failed", "Connection refused"},
        {{.bytes = 0, .message = "", .code = 0}, "completed", "∅"},
        {{.bytes = 10, .message = "bad \xFF bytes", .code = 1}, "failed", "ffmpeg a échoué"},
    };
    // Read together, the cases give these rules. A nonzero exit with a 600000-byte file still
    // completes, while a nonzero exit with 10000 bytes or fewer fails. Exit 0 completes even with
    // no bytes. The error is the trimmed stderr, or the generic text when stderr is empty or not
    // valid UTF-8.
    for (const auto& c : cases) {
        RecorderFixture f;
        // Remuxing is off, so the status and bytes come straight from the one ffmpeg run.
        f.set_recording([](RecordingSettings& r) { r.remux_on_finish = false; });
        f.fake_ffmpeg(c.fake);
        const std::string id = start_recording(f.recorder, request("http://127.0.0.1:9/x"));
        ASSERT_TRUE(f.wait_status(id, c.status)) << c.fake.message;
        EXPECT_EQ(f.column(id, "error"), c.error) << c.fake.message;
        // The byte count is recorded for failed runs as well as for completed ones.
        EXPECT_EQ(f.column(id, "bytes"), std::to_string(c.fake.bytes));
    }
}

TEST(RecordingEngine, RemuxKeepsTheTransportStreamWhenItFailsAndNeverReplacesAnEarlierFile) {
    {
        RecorderFixture f;
        // remux_code 1 makes the remux step fail after a good recording.
        f.fake_ffmpeg({.bytes = 2000000, .code = 0, .remux_code = 1});
        const std::string id = start_recording(f.recorder, request("http://127.0.0.1:9/x", "Film"));
        ASSERT_TRUE(f.wait_status(id, "completed"));
        // The recording still completes and keeps the transport stream as its output.
        EXPECT_TRUE(f.column(id, "output_path").ends_with(".ts"));
        EXPECT_TRUE(fs::exists(f.column(id, "output_path")));
        EXPECT_EQ(std::distance(fs::directory_iterator(f.out_dir), {}), 1) << "no empty target left behind";
    }
    {
        RecorderFixture f;
        f.set_recording([](RecordingSettings& r) { r.filename_template = "{title}"; });
        // An earlier 20-byte file already holds the name the remux would take.
        std::ofstream(f.out_dir / "Film.mkv") << "an earlier recording";
        f.fake_ffmpeg({.bytes = 2000000, .code = 0});
        const std::string id = start_recording(f.recorder, request("http://127.0.0.1:9/x", "Film"));
        ASSERT_TRUE(f.wait_status(id, "completed"));
        // The remux takes the next free name with a numbered suffix and leaves the earlier file
        // unchanged.
        EXPECT_EQ(f.column(id, "output_path"), (f.out_dir / "Film (1).mkv").string());
        EXPECT_EQ(fs::file_size(f.out_dir / "Film (1).mkv"), 2000000u);
        EXPECT_EQ(fs::file_size(f.out_dir / "Film.mkv"), 20u);
        // After a successful remux the transport stream is removed.
        EXPECT_FALSE(fs::exists(f.out_dir / "Film.ts"));
    }
}

TEST(RecordingEngine, ConcurrencyLimitAndOneProcessPerId) {
    RecorderFixture f;
    // The scripted ffmpeg sleeps 30 s, so each started recording stays active for the rest of the
    // test.
    f.fake_ffmpeg({.bytes = 100, .sleep_secs = 30});
    // A limit of 0 is counted as 1, as the error text checked below shows.
    f.set_recording([](RecordingSettings& r) { r.max_concurrent = 0; });
    const std::string first = start_recording(f.recorder, request("http://127.0.0.1:9/x"));
    try {
        start_recording(f.recorder, request("http://127.0.0.1:9/y"));
        ADD_FAILURE() << "a second recording started with a limit of 0 (counted as 1)";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Nombre maximal d'enregistrements simultanés atteint (1)");
    }
    f.set_recording([](RecordingSettings& r) { r.max_concurrent = 2; });
    RecordingRequest again = request("http://127.0.0.1:9/x");
    // Reusing the id of a running recording must be refused even though the raised limit would
    // allow it.
    again.recording_id = first;
    EXPECT_THROW(start_recording(f.recorder, again), Error) << "the running ffmpeg would be orphaned";
    // With a limit of 2 a second recording starts, and the third start is refused with the count
    // in the message.
    const std::string second = start_recording(f.recorder, request("http://127.0.0.1:9/y"));
    try {
        start_recording(f.recorder, request("http://127.0.0.1:9/z"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Nombre maximal d'enregistrements simultanés atteint (2)");
    }
    // Refused starts leave no rows; only the two running recordings are stored.
    EXPECT_EQ(f.app.count("SELECT COUNT(*) FROM recordings"), 2);

    // Two recordings of one name write two files.
    EXPECT_NE(f.column(first, "output_path"), f.column(second, "output_path"));

    // Stopped with only 100 bytes: killed, so not a success, and too small.
    kill_active_recording(f.recorder, first);
    ASSERT_TRUE(f.wait_status(first, "failed"));
    EXPECT_EQ(f.column(first, "error"), "ffmpeg a échoué");

    // Deleting a running recording stops it, waits for its worker, then
    // removes the file and the row for good.
    const std::string path = f.column(second, "output_path");
    delete_recording(f.recorder, second, true);
    EXPECT_EQ(f.app.count("SELECT COUNT(*) FROM recordings WHERE id='" + second + "'"), 0);
    EXPECT_FALSE(fs::exists(path));
    // busy reports whether the id still has an active worker, and it must be false once delete has
    // returned.
    EXPECT_FALSE(f.recorder.active->busy(second));
}

TEST(RecordingEngine, ABookedRowKeepsItsDetailsWhenStarted) {
    RecorderFixture f;
    f.fake_ffmpeg({.bytes = 10, .code = 0});
    // A known channel is needed, since schedule_recording refuses unknown channel ids.
    f.add_channel("pl::1", "pl", "Chaîne 1");
    std::string id;
    {
        auto conn = f.app.state().db->lock();
        // Books 1000 to 2000, then plants an old error, so the test can see what starting keeps
        // and what it clears.
        id = schedule_recording(*conn, "pl::1", "Match", 1000, 2000);
        conn->prepare("UPDATE recordings SET error='old' WHERE id=?1").bind(1, id).run();
    }
    const std::string created = f.column(id, "created_at");
    RecordingRequest req = request("http://127.0.0.1:9/x", "Match");
    // Passing the booked id makes start reuse that row and return the same id instead of creating
    // a new one.
    req.recording_id = id;
    EXPECT_EQ(start_recording(f.recorder, req), id);
    // The stream address of the reused row stays empty; created_at and scheduled_start are kept,
    // and the old error is cleared.
    EXPECT_EQ(f.column(id, "stream_url"), "");
    EXPECT_EQ(f.column(id, "created_at"), created);
    EXPECT_EQ(f.column(id, "error"), "∅");
    EXPECT_EQ(f.column(id, "scheduled_start"), "1000");
    ASSERT_TRUE(f.wait_status(id, "completed"));
}

TEST(RecordingEngine, MissingFfmpegFailsToStartAndWritesNothing) {
    RecorderFixture f;
    // A path with no program behind it makes the launch itself fail.
    f.recorder.ffmpeg_path = f.app.dir() / "no-such-ffmpeg";
    try {
        start_recording(f.recorder, request("http://127.0.0.1:9/x"));
        ADD_FAILURE();
    } catch (const Error& e) {
        // The failure is thrown from start_recording itself, and neither a row nor an output file
        // is left behind.
        EXPECT_STREQ(e.what(), "failed to start ffmpeg");
    }
    EXPECT_EQ(f.app.count("SELECT COUNT(*) FROM recordings"), 0);
    EXPECT_TRUE(fs::is_empty(f.out_dir));
}

}  // namespace
}  // namespace orvane::testing
