#pragma once
// Streamed downloads: the body of a large answer moves chunk by chunk over a
// bounded channel to a parser on a worker thread, so it is never held whole.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "core/error.h"
#include "core/http.h"

namespace orvane {

inline constexpr std::chrono::milliseconds kDownloadStall{120'000};
inline constexpr std::size_t kChunkChannelCapacity = 32;

// An input/output failure seen by a reader of a streamed body.
class IoError : public Error {
public:
    using Error::Error;
};

// One sender (the download) and one receiver (the parser's reader).
class ChunkChannel {
public:
    explicit ChunkChannel(std::chrono::milliseconds stall = kDownloadStall);

    // Sender side. send waits while the channel is full; false once the
    // receiver is gone or the channel has failed.
    bool send(std::string chunk);
    void fail(const std::string& text);  // the last item: an error text
    void close();                         // end of the body

    // Receiver side: the next chunk, or none at the end of the stream.
    // Throws IoError with the error text, or with the stalled text when
    // nothing arrived for the stall period (waits on a full channel excluded).
    std::optional<std::string> receive(std::atomic<std::uint64_t>* waited_ns);
    void close_receiver();

    bool receiver_gone() const;
    // The error the download ended with (stall included), if any.
    std::optional<std::string> failure() const;
    // Sender side: waits until the receiver is gone or the stall period passed
    // without activity; true when it stalled.
    std::chrono::milliseconds stall() const { return stall_; }
    MonoClock::time_point last_activity() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> items_;
    std::optional<std::string> error_;
    bool closed_ = false;
    bool receiver_gone_ = false;
    std::chrono::milliseconds stall_;
    MonoClock::time_point last_activity_;
};

std::string stalled_text(std::chrono::milliseconds stall);

// Blocking reader over the receiving end; counts its waits in `waited`.
class BodyReader {
public:
    BodyReader(std::shared_ptr<ChunkChannel> channel, std::shared_ptr<std::atomic<std::uint64_t>> waited);
    ~BodyReader();
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    // Up to len bytes; 0 at the end of the stream; throws IoError.
    std::size_t read(char* buffer, std::size_t len);

private:
    std::shared_ptr<ChunkChannel> channel_;
    std::shared_ptr<std::atomic<std::uint64_t>> waited_;
    std::string chunk_;
    std::size_t pos_ = 0;
};

// A request whose body is streamed into a ChunkChannel by its own thread.
// open() returns once the status and headers are known; a transport failure
// before that throws HttpError. Only a success status streams its body.
class StreamedDownload {
public:
    static std::unique_ptr<StreamedDownload> open(const HttpClient& client, HttpRequest request,
                                                  std::chrono::milliseconds stall = kDownloadStall);
    ~StreamedDownload();

    const HttpResponse& head() const { return head_; }
    std::shared_ptr<ChunkChannel> channel() const { return channel_; }

    // Waits for the end of the download: none, or the download's error
    // ("download stalled: ...", "download interrupted: ...").
    std::optional<std::string> finish();

private:
    StreamedDownload() = default;
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ChunkChannel> channel_;
    HttpResponse head_;
    std::thread thread_;
};

}  // namespace orvane
