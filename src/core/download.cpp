/*
 * Carries a streamed HTTP body from a background thread to a blocking reader through a bounded
 * queue of chunks. StreamedDownload::open starts a thread that runs HttpClient::stream. That
 * thread hands the status and headers back through a Shared block with its own mutex and condition
 * variable, and pushes each body chunk into a ChunkChannel, from which BodyReader pulls chunks and
 * copies them out. The channel keeps one activity time that both sides update, so receive and
 * finish can each declare a stall. open returns once the head is known; finish or the destructor
 * then either join the thread or leave it to end on its own.
 */
#include "core/download.h"

#include <algorithm>
#include <cstring>

#include "core/runtime.h"

namespace orvane {

// duration_cast truncates to whole seconds, so 120000 ms reads as "120 s" and 1500 ms as "1 s".
std::string stalled_text(std::chrono::milliseconds stall) {
    return "download stalled: nothing received for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(stall).count()) + " s";
}

// The stall clock starts at construction, so a receiver waiting for the first chunk fails one
// stall period after this point.
ChunkChannel::ChunkChannel(std::chrono::milliseconds stall) : stall_(stall), last_activity_(mono_now()) {}

bool ChunkChannel::send(std::string chunk) {
    std::unique_lock lock(mutex_);
    // Blocks while 32 chunks are queued; a gone receiver or a recorded error also ends the wait,
    // so the download thread cannot stay stuck on a full queue.
    cv_.wait(lock, [&] { return items_.size() < kChunkChannelCapacity || receiver_gone_ || error_; });
    // A false answer makes the on_data callback in open return false, which stops the transfer
    // without an error.
    if (receiver_gone_ || error_) return false;
    items_.push_back(std::move(chunk));
    // The stall clock restarts once the chunk is handed over, so time spent
    // waiting for room never counts as silence of the server.
    last_activity_ = mono_now();
    cv_.notify_all();
    return true;
}

void ChunkChannel::fail(const std::string& text) {
    std::lock_guard lock(mutex_);
    // Only the first error text is kept, so a later fail cannot overwrite a stall recorded by
    // receive.
    if (!error_) error_ = text;
    closed_ = true;
    cv_.notify_all();
}

void ChunkChannel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
}

void ChunkChannel::close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    cv_.notify_all();
}

bool ChunkChannel::receiver_gone() const {
    std::lock_guard lock(mutex_);
    return receiver_gone_;
}

std::optional<std::string> ChunkChannel::failure() const {
    std::lock_guard lock(mutex_);
    return error_;
}

MonoClock::time_point ChunkChannel::last_activity() const {
    std::lock_guard lock(mutex_);
    return last_activity_;
}

// Queued chunks are returned before an error or the end is reported. The wait is cut into slices
// of at most 250 ms so the stall deadline is rechecked even without a notification.
std::optional<std::string> ChunkChannel::receive(std::atomic<std::uint64_t>* waited_ns) {
    std::unique_lock lock(mutex_);
    const auto started = MonoClock::now();
    // Adds the time spent in this call to the counter on every exit path, including the two that
    // throw.
    auto account = [&] {
        if (waited_ns)
            waited_ns->fetch_add(static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(MonoClock::now() - started).count()));
    };
    for (;;) {
        if (!items_.empty()) {
            // A sender blocked on the full channel gets room now: its silence
            // clock starts here, not at its last completed send.
            if (items_.size() >= kChunkChannelCapacity) last_activity_ = mono_now();
            std::string chunk = std::move(items_.front());
            items_.pop_front();
            cv_.notify_all();
            account();
            return chunk;
        }
        if (error_) {
            account();
            throw IoError(*error_);
        }
        if (closed_) {
            account();
            return std::nullopt;
        }
        const auto now = mono_now();
        const auto deadline = last_activity_ + stall_;
        // Example: with the default 120 s, a receive still waiting 120 s after the last activity
        // records the stalled text and closes the channel, so send returns false and finish
        // reports the same text.
        if (now >= deadline) {
            error_ = stalled_text(stall_);
            closed_ = true;
            cv_.notify_all();
            account();
            throw IoError(*error_);
        }
        cv_.wait_for(lock, std::min<MonoClock::duration>(deadline - now, std::chrono::milliseconds(250)));
    }
}

BodyReader::BodyReader(std::shared_ptr<ChunkChannel> channel, std::shared_ptr<std::atomic<std::uint64_t>> waited)
    : channel_(std::move(channel)), waited_(std::move(waited)) {}

// Wakes a sender blocked on a full channel, so the download thread stops instead of waiting for
// room that never comes.
BodyReader::~BodyReader() { channel_->close_receiver(); }

std::size_t BodyReader::read(char* buffer, std::size_t len) {
    if (len == 0) return 0;
    // Loops rather than tests once, so an empty chunk is skipped instead of being read as the end
    // of the stream.
    while (pos_ >= chunk_.size()) {
        auto next = channel_->receive(waited_.get());
        if (!next) return 0;
        chunk_ = std::move(*next);
        pos_ = 0;
    }
    // Example: with a 100-byte chunk, pos_ 90 and len 64, 10 bytes are copied and the next call
    // fetches a new chunk.
    const std::size_t n = std::min(len, chunk_.size() - pos_);
    std::memcpy(buffer, chunk_.data() + pos_, n);
    pos_ += n;
    return n;
}

// opened and done only go from false to true, and every field is read and written under mutex.
struct StreamedDownload::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool opened = false;
    bool done = false;
    std::exception_ptr open_error;
    HttpResponse head;
    std::optional<std::string> error;
};

std::unique_ptr<StreamedDownload> StreamedDownload::open(const HttpClient& client, HttpRequest request,
                                                         std::chrono::milliseconds stall) {
    std::unique_ptr<StreamedDownload> d(new StreamedDownload());
    auto shared = std::make_shared<Shared>();
    auto channel = std::make_shared<ChunkChannel>(stall);
    d->shared_ = shared;
    d->channel_ = channel;
    // The thread owns copies of everything it touches: after a stall it may
    // outlive this object until the transfer gives up.
    d->thread_ = std::thread([client, request = std::move(request), shared, channel] {
        name_this_thread("orvane-download");
        auto mark_opened = [&](std::exception_ptr error) {
            std::lock_guard lock(shared->mutex);
            shared->open_error = error;
            shared->opened = true;
            shared->cv.notify_all();
        };
        // Tells the catch whether the failure came before the head was published, in which case
        // open rethrows it, or during the body, in which case it becomes the channel error.
        bool opened = false;
        try {
            client.stream(
                request,
                [&](const HttpResponse& response) {
                    {
                        std::lock_guard lock(shared->mutex);
                        shared->head = response;
                    }
                    opened = true;
                    mark_opened(nullptr);
                    // A non-2xx status stops the transfer here; open still returns, and the reader
                    // sees an immediate end of stream.
                    return response.status >= 200 && response.status < 300;
                },
                [&](std::string_view data) { return channel->send(std::string(data)); });
            // A transfer that ends without any head must still release open, so an error is posted
            // for it.
            if (!opened) mark_opened(std::make_exception_ptr(HttpError(HttpError::Kind::Other, "no response")));
            channel->close();
        } catch (const std::exception& e) {
            if (!opened) {
                mark_opened(std::current_exception());
                channel->close();
            } else {
                const std::string text = std::string("download interrupted: ") + e.what();
                channel->fail(text);
                std::lock_guard lock(shared->mutex);
                shared->error = text;
            }
        }
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->cv.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    shared->cv.wait(lock, [&] { return shared->opened; });
    if (shared->open_error) {
        lock.unlock();
        // After an open failure the thread has nothing left to do, so it is joined before the
        // error is rethrown.
        d->thread_.join();
        std::rethrow_exception(shared->open_error);
    }
    d->head_ = shared->head;
    return d;
}

// Polls every 50 ms for the thread's end, a failure recorded on the channel side, or silence since
// the channel's last activity.
std::optional<std::string> StreamedDownload::finish() {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (shared_->done) break;
        // A stall seen by the reader, or silence now: the transfer may block
        // until its own time-out, so it is left to end on its own.
        const auto failure = channel_->failure();
        const auto now = mono_now();
        // The thread's catch sets both the channel failure and shared_->error, so a failure
        // without shared_->error came from elsewhere, such as a stall found in receive.
        if ((failure && !shared_->error) || now >= channel_->last_activity() + channel_->stall()) {
            lock.unlock();
            if (!failure) channel_->fail(stalled_text(channel_->stall()));
            // The thread holds its own copies of shared and channel, so it can keep running after
            // this object is gone.
            thread_.detach();
            return channel_->failure();
        }
        shared_->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    lock.unlock();
    thread_.join();
    // The thread's "download interrupted" text is preferred over the channel's failure.
    if (shared_->error) return shared_->error;
    return channel_->failure();
}

StreamedDownload::~StreamedDownload() {
    if (!thread_.joinable()) return;
    // Marking the receiver gone first lets a blocked send return false so the transfer can end.
    channel_->close_receiver();
    bool done;
    {
        std::lock_guard lock(shared_->mutex);
        done = shared_->done;
    }
    // A thread still running is detached, so destruction never waits for a transfer that may block
    // until its own time-out.
    if (done) thread_.join();
    else thread_.detach();
}

}  // namespace orvane
