// One asio thread serves every connection without blocking: request heads
// and bodies are read against a deadline, commands answer through the
// dispatcher's reply callback, and event streams are written as events come.
// A slow or stalled client therefore holds a socket, never a thread.
#include "shell/headless.h"

#include <openssl/rand.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "commands/dispatcher.h"
#include "core/error.h"
#include "core/events.h"
#include "core/log.h"
#include "core/runtime.h"
#include "shell/headless_http.h"
#include "shell/headless_routes.h"

namespace orvane {

namespace {

using asio::ip::tcp;

constexpr std::size_t kMaxQueuedEvents = 10'000;
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::chrono::milliseconds kAcceptRetry{100};

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string random_token() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw Error("no random source for the access token");
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 0x0f];
    }
    return token;
}

class HeadlessConnection;

// The server's state, shared by its connections.
struct ServerCore {
    CommandDispatcher& dispatcher;
    std::shared_ptr<EventHub> events;
    HeadlessOptions options;
    HeadlessGate gate;
    int hub_subscription = 0;

    // Shared with reply callbacks, which may outlive the server.
    std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
    tcp::acceptor acceptor{*io};
    asio::steady_timer accept_retry{*io};
    std::thread io_thread;
    std::atomic<bool> stopping{false};
    bool started = false;

    // Touched on the io thread only.
    std::unordered_set<std::shared_ptr<HeadlessConnection>> connections;
    std::unordered_set<HeadlessConnection*> streams;

    ServerCore(CommandDispatcher& d, std::shared_ptr<EventHub> e, HeadlessOptions o)
        : dispatcher(d), events(std::move(e)), options(std::move(o)) {
        gate.token = options.token.empty() ? random_token() : options.token;
        gate.max_body = options.max_body;
    }

    void accept();
    void broadcast(const std::string& name, const Json& payload);
    void close_all();
};

struct HeadlessServer::Impl : ServerCore {
    using ServerCore::ServerCore;
};

// One client socket: reads requests one after the other and answers each.
class HeadlessConnection : public std::enable_shared_from_this<HeadlessConnection> {
public:
    HeadlessConnection(ServerCore& server, tcp::socket socket)
        : server_(server), socket_(std::move(socket)), deadline_(*server.io), keep_alive_(*server.io) {}

    void start() { begin_request(); }

    void close() {
        if (closed_) return;
        closed_ = true;
        deadline_.cancel();
        keep_alive_.cancel();
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        server_.streams.erase(this);
        // Last: the set may hold the only reference to this connection.
        auto self = shared_from_this();
        server_.connections.erase(self);
    }

    // A frame of the event stream; a reader that stopped reading is cut off
    // rather than held in memory.
    void push_event(const std::string& frame) {
        if (closed_) return;
        if (outbox_.size() >= kMaxQueuedEvents) return close();
        send(format_chunk(frame));
    }

private:
    // The head of the next request (or its first byte on a kept-alive
    // connection) must arrive whole within the head deadline.
    void begin_request() {
        arm(server_.options.head_deadline);
        read_head();
    }

    void read_head() {
        HeadParse parsed = parse_request_head(received_, server_.options.max_head, request_);
        switch (parsed.status) {
        case HeadStatus::NeedMore:
            return read_more([this] { read_head(); });
        case HeadStatus::Malformed:
            return refuse(400, "malformed request");
        case HeadStatus::TooLarge:
            return refuse(431, "request head too large");
        case HeadStatus::Unsupported:
            return refuse(501, "request body framing not supported");
        case HeadStatus::Complete:
            break;
        }
        received_.erase(0, parsed.length);
        deadline_.cancel();

        Screening screening = screen_request(request_, server_.gate);
        // The body of a request answered without reading it would be taken
        // for the next request: such connections end with their answer.
        bool keep = request_.keep_alive && (screening.route == Route::Ipc || request_.content_length == 0);
        switch (screening.route) {
        case Route::Answered:
            return answer(screening.answer, keep);
        case Route::Page:
            return answer(page_answer(request_, server_.gate.token), keep);
        case Route::Events:
            return open_stream();
        case Route::Ipc:
            arm(server_.options.body_deadline);
            return read_body();
        }
    }

    void read_body() {
        if (received_.size() < request_.content_length) return read_more([this] { read_body(); });
        deadline_.cancel();
        request_.body = received_.substr(0, request_.content_length);
        received_.erase(0, request_.content_length);

        auto call = read_ipc_call(request_.body);
        if (auto* error = std::get_if<std::string>(&call))
            return answer(json_answer(400, Json{{"error", *error}}), request_.keep_alive);
        auto& [cmd, args, repeats] = std::get<IpcCall>(call);
        bool keep = request_.keep_alive;
        // The reply comes from the command thread or a worker; the answer is
        // written back on the io thread.
        auto io = server_.io;
        auto self = shared_from_this();
        auto on_reply = [io, self, keep](bool ok, Json value) {
            asio::post(*io, [self, keep, ok, value = std::move(value)] { self->answer(ipc_answer(ok, value), keep); });
        };
        bool known = server_.dispatcher.dispatch(cmd, std::move(args), std::move(on_reply), std::move(repeats));
        if (!known) answer(command_not_found_answer(cmd), keep);
    }

    void open_stream() {
        if (server_.stopping) return answer(json_answer(503, Json{{"error", "server stopping"}}), false);
        if (server_.streams.size() >= server_.options.max_streams)
            return answer(json_answer(503, Json{{"error", "too many event streams"}}), false);
        server_.streams.insert(this);
        streaming_ = true;
        ServerResponse head;
        head.content_type = "text/event-stream";
        head.headers.emplace_back("Cache-Control", "no-store");
        send(format_stream_head(head) + format_chunk(": connected\n\n"));
        schedule_keep_alive();
        watch_for_hang_up();
    }

    void schedule_keep_alive() {
        keep_alive_.expires_after(server_.options.keep_alive);
        keep_alive_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (ec || self->closed_) return;
            if (self->outbox_.empty()) self->send(format_chunk(": keep-alive\n\n"));
            self->schedule_keep_alive();
        });
    }

    // An event stream reads nothing more; a read that ends tells the client left.
    void watch_for_hang_up() {
        auto buffer = std::make_shared<std::array<char, 512>>();
        socket_.async_read_some(asio::buffer(*buffer), [self = shared_from_this(), buffer](const asio::error_code& ec,
                                                                                          std::size_t) {
            if (ec) return self->close();
            self->watch_for_hang_up();
        });
    }

    void read_more(std::function<void()> next) {
        auto buffer = std::make_shared<std::array<char, kReadChunk>>();
        socket_.async_read_some(asio::buffer(*buffer), [self = shared_from_this(), buffer, next = std::move(next)](
                                                           const asio::error_code& ec, std::size_t n) {
            if (ec || self->closed_) return self->close();
            self->received_.append(buffer->data(), n);
            next();
        });
    }

    void refuse(int status, const std::string& why) { answer(json_answer(status, Json{{"error", why}}), false); }

    void answer(const ServerResponse& response, bool keep) {
        if (closed_) return;
        keep = keep && !server_.stopping;
        close_after_write_ = !keep;
        send(format_response(response, keep, request_.method != "HEAD"));
    }

    // Queues bytes and writes them in order; a write that does not finish
    // within the write deadline ends the connection.
    void send(std::string bytes) {
        if (closed_) return;
        outbox_.push_back(std::move(bytes));
        if (!writing_) write_next();
    }

    void write_next() {
        if (outbox_.empty()) {
            writing_ = false;
            deadline_.cancel();
            if (streaming_) return;
            if (close_after_write_) return close();
            return begin_request();
        }
        writing_ = true;
        arm(server_.options.write_deadline);
        asio::async_write(socket_, asio::buffer(outbox_.front()),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                              if (ec || self->closed_) return self->close();
                              self->outbox_.pop_front();
                              self->write_next();
                          });
    }

    void arm(std::chrono::milliseconds limit) {
        deadline_.expires_after(limit);
        deadline_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->close();
        });
    }

    ServerCore& server_;
    tcp::socket socket_;
    asio::steady_timer deadline_;
    asio::steady_timer keep_alive_;
    std::string received_;
    ServerRequest request_;
    std::deque<std::string> outbox_;
    bool writing_ = false;
    bool streaming_ = false;
    bool close_after_write_ = false;
    bool closed_ = false;
};

void ServerCore::accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors, most likely: wait for some to be freed
            // rather than spin on the failing accept.
            accept_retry.expires_after(kAcceptRetry);
            accept_retry.async_wait([this](const asio::error_code& wait_ec) {
                if (!wait_ec) accept();
            });
            return;
        }
        if (connections.size() >= options.max_connections) {
            asio::error_code ignored;
            socket.close(ignored);
        } else {
            auto connection = std::make_shared<HeadlessConnection>(*this, std::move(socket));
            connections.insert(connection);
            connection->start();
        }
        accept();
    });
}

void ServerCore::broadcast(const std::string& name, const Json& payload) {
    auto frame = std::make_shared<std::string>("event: " + name + "\ndata: " + dump(payload) + "\n\n");
    asio::post(*io, [this, frame] {
        // A stream that overflows closes, which takes it out of the set.
        std::vector<HeadlessConnection*> targets(streams.begin(), streams.end());
        for (auto* stream : targets)
            if (streams.count(stream)) stream->push_event(*frame);
    });
}

void ServerCore::close_all() {
    asio::error_code ignored;
    acceptor.close(ignored);
    accept_retry.cancel();
    auto all = connections;
    for (const auto& connection : all) connection->close();
}

HeadlessServer::HeadlessServer(CommandDispatcher& dispatcher, std::shared_ptr<EventHub> events,
                               HeadlessOptions options)
    : impl_(std::make_unique<Impl>(dispatcher, std::move(events), std::move(options))) {}

HeadlessServer::~HeadlessServer() { stop(); }

int HeadlessServer::start() {
    Impl& s = *impl_;
    asio::error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(s.options.port));
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw Error("cannot listen on 127.0.0.1:" + std::to_string(s.options.port) + ": " + ec.message());
    s.gate.port = s.acceptor.local_endpoint().port();

    if (s.events)
        s.hub_subscription = s.events->subscribe([&s](const std::string& name, const Json& payload) {
            if (!s.stopping) s.broadcast(name, payload);
        });
    s.accept();
    s.started = true;
    s.io_thread = std::thread([&s] {
        name_this_thread("orvane-headless");
        for (;;) {
            try {
                s.io->run();
                return;
            } catch (const std::exception& e) {
                log::warn(log::kCore, std::string("headless server: ") + e.what());
            }
        }
    });
    return s.gate.port;
}

void HeadlessServer::stop() {
    Impl& s = *impl_;
    if (s.stopping.exchange(true)) return;
    if (s.events && s.hub_subscription) s.events->unsubscribe(s.hub_subscription);
    if (!s.started) return;
    // Open sockets close at once, so event streams end promptly; replies
    // still on their way are dropped with the stopped loop.
    asio::post(*s.io, [&s] {
        s.close_all();
        s.io->stop();
    });
    if (s.io_thread.joinable()) s.io_thread.join();
    s.connections.clear();
    s.streams.clear();
}

int HeadlessServer::port() const { return impl_->gate.port; }

const std::string& HeadlessServer::token() const { return impl_->gate.token; }

std::string HeadlessServer::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->gate.port) + "/?token=" + impl_->gate.token;
}

}  // namespace orvane
