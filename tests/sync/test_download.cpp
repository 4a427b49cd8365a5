// Streamed downloads: the chunk channel, the body reader and the stall limit.
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // designated Faults{...}

#include <thread>

#include "fakes/fake_server.h"
#include "core/download.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Reads 7 bytes at a time, so chunks get split across reads and joined again. It stops at the
// first read that returns 0, which marks the end of the body.
std::string read_all(BodyReader& reader) {
    std::string out;
    char buf[7];
    for (std::size_t n; (n = reader.read(buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
}

TEST(ChunkChannel, EmptyChunksAndEnd) {
    auto channel = std::make_shared<ChunkChannel>(5s);
    auto waited = std::make_shared<std::atomic<std::uint64_t>>(0);
    BodyReader reader(channel, waited);
    // The empty first chunk must not be taken as the end of the body, and the 20 ms pause comes
    // before any real data.
    std::thread sender([&] {
        channel->send("");
        std::this_thread::sleep_for(20ms);
        channel->send("hello ");
        channel->send("world");
        channel->close();
    });
    EXPECT_EQ(read_all(reader), "hello world");
    sender.join();
    // The 20 ms pause before "hello " must add at least 10,000,000 to the counter that receives
    // the reader's waiting time.
    EXPECT_GE(*waited, 10'000'000u);  // the reader's wait for the first data is counted
}

TEST(ChunkChannel, ErrorItemAfterTheData) {
    auto channel = std::make_shared<ChunkChannel>(5s);
    BodyReader reader(channel, nullptr);
    channel->send("abc");
    // The failure is queued behind "abc", so the first read still returns the 3 bytes and only the
    // next read throws.
    channel->fail("download interrupted: boom");
    char buf[8];
    EXPECT_EQ(reader.read(buf, sizeof buf), 3u);
    EXPECT_THROW(reader.read(buf, sizeof buf), IoError);
}

TEST(ChunkChannel, StallCountsSilenceNotWaitsForRoom) {
    auto channel = std::make_shared<ChunkChannel>(150ms);
    // A full channel makes the sender wait; that wait is not silence.
    std::thread sender([&] {
        // Sends 40 chunks of 10 bytes, 400 in all, before any reader exists. Once the channel is
        // full the sender blocks, and that blocked time must not count towards the stall.
        for (int i = 0; i < 40; ++i) channel->send(std::string(10, 'x'));
        channel->close();
    });
    // Sleeps 300 ms, twice the 150 ms stall limit, before reading anything.
    std::this_thread::sleep_for(300ms);  // a slow parser
    {
        BodyReader reader(channel, nullptr);
        std::size_t got = 0;
        EXPECT_NO_THROW(got = read_all(reader).size());
        EXPECT_EQ(got, 400u);
    }
    sender.join();

    // Nothing is ever sent here, so the first read must throw once 150 ms pass. The message gives
    // the limit in whole seconds, so 150 ms prints as 0 s.
    auto silent = std::make_shared<ChunkChannel>(150ms);
    BodyReader reader(silent, nullptr);
    try {
        char buf[4];
        reader.read(buf, sizeof buf);
        FAIL() << "no stall";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "download stalled: nothing received for 0 s");
    }
    // After a stall the channel refuses further data, and send reports this with false.
    EXPECT_FALSE(silent->send("late"));
}

TEST(ChunkChannel, ReceiverGoneStopsTheSender) {
    auto channel = std::make_shared<ChunkChannel>(5s);
    { BodyReader reader(channel, nullptr); }
    EXPECT_FALSE(channel->send("x"));
}

TEST(StreamedDownload, BodyArrivesWholeAndStallsEndTheDownload) {
    fake::FakeServer server;
    std::string body(200'000, 'a');
    server.route("/big", [&](const fake::RecordedRequest&) {
        fake::Reply r;
        r.body = body;
        return r;
    });
    HttpClient client;
    HttpRequest request;
    request.url = server.url("/big");
    // The same 200,000-byte body is sent once plain and once gzip-compressed and chunked. Both
    // must arrive byte for byte, and finish() must return an empty optional.
    for (const fake::Faults& f : {fake::Faults{}, fake::Faults{.gzip = true, .chunked = true}}) {
        server.set_faults("/big", f);
        auto download = StreamedDownload::open(client, request, 2s);
        EXPECT_EQ(download->head().status, 200);
        BodyReader reader(download->channel(), nullptr);
        EXPECT_EQ(read_all(reader), body);
        EXPECT_FALSE(download->finish());
    }

    // The server goes silent after 1000 bytes. With a 200 ms limit the reader throws, and finish()
    // reports the same stall text.
    server.set_faults("/big", fake::Faults{.stall_after = 1000});
    auto stalled = StreamedDownload::open(client, request, 200ms);
    {
        BodyReader reader(stalled->channel(), nullptr);
        EXPECT_THROW(read_all(reader), IoError);
    }
    EXPECT_EQ(stalled->finish(), "download stalled: nothing received for 0 s");

    // The connection is cut after 1000 bytes. The error only has to start with "download
    // interrupted: "; rfind at position 0 checks that prefix.
    server.set_faults("/big", fake::Faults{.drop_after = 1000});
    auto dropped = StreamedDownload::open(client, request, 2s);
    {
        BodyReader reader(dropped->channel(), nullptr);
        EXPECT_THROW(read_all(reader), IoError);
    }
    const auto error = dropped->finish();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("download interrupted: ", 0), 0u) << *error;
}

}  // namespace
}  // namespace orvane
