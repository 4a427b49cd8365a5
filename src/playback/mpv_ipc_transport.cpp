// mpv's JSON IPC over a connected stream socket: one JSON object a line in
// each direction. Replies carry the request_id we sent; events share the
// socket and are skipped.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/runtime.h"
#include "playback/mpv_controller.h"

namespace orvane {
namespace {

// A line longer than this is no reply of mpv's: the peer is dropped.
constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;

class SocketTransport : public MpvTransport {
public:
    SocketTransport(int fd, MpvRequestReceiver receiver) : fd_(fd), receiver_(std::move(receiver)) {
        writer_ = std::thread([this] { write_loop(); });
        reader_ = std::thread([this] { read_loop(); });
    }

    ~SocketTransport() override {
        receiver_.close();
        ::shutdown(fd_, SHUT_RDWR);
        writer_.join();
        reader_.join();
        ::close(fd_);
    }

private:
    bool write_all(const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    void write_loop() {
        name_this_thread("orvane-mpv-ipc");
        while (auto next = receiver_.pop()) {
            Json line = std::move(next->request);
            if (next->reply) {
                std::lock_guard lock(pending_mutex_);
                const std::int64_t id = next_id_++;
                line["request_id"] = id;
                pending_.emplace(id, std::move(*next->reply));
            }
            if (!write_all(line.dump() + "\n")) break;
        }
        // Nothing more will be sent: the reader sees the end too.
        ::shutdown(fd_, SHUT_RDWR);
    }

    void answer(const std::string& line) {
        const Json reply = parse_json_or_discarded(line);
        if (!reply.is_object() || reply.contains("event")) return;
        const auto id = reply.find("request_id");
        if (id == reply.end() || !id->is_number_integer()) return;
        std::optional<MpvReplySender> sender;
        {
            std::lock_guard lock(pending_mutex_);
            const auto it = pending_.find(id->get<std::int64_t>());
            if (it == pending_.end()) return;
            sender.emplace(std::move(it->second));
            pending_.erase(it);
        }
        sender->send(reply);
    }

    void read_loop() {
        std::string buffer;
        char chunk[64 * 1024];
        while (true) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            std::size_t start = 0;
            for (std::size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1)
                answer(buffer.substr(start, nl - start));
            buffer.erase(0, start);
            if (buffer.size() > kMaxLineBytes) break;
        }
        // The player is gone: new requests fail as closed, waiting ones get no reply.
        receiver_.close();
        std::map<std::int64_t, MpvReplySender> dropped;
        {
            std::lock_guard lock(pending_mutex_);
            dropped.swap(pending_);
        }
    }

    int fd_;
    MpvRequestReceiver receiver_;
    std::mutex pending_mutex_;
    std::map<std::int64_t, MpvReplySender> pending_;
    std::int64_t next_id_ = 1;
    std::thread writer_;
    std::thread reader_;
};

}  // namespace

std::unique_ptr<MpvTransport> make_mpv_socket_transport(int fd, MpvRequestReceiver receiver) {
    return std::make_unique<SocketTransport>(fd, std::move(receiver));
}

}  // namespace orvane
