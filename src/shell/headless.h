#pragma once
// The headless transport: the page and the command protocol over HTTP on
// 127.0.0.1, for a browser or a test driver. Every request carries the
// per-start token; any Host but 127.0.0.1:<port> or localhost:<port> is
// refused, so a page of another site cannot reach the server by DNS tricks.
//   GET  /            the page (token in the query once, then a cookie)
//   POST /ipc         {"cmd", "args"} with X-Orvane-Token -> {"ok"} or {"error"}
//   GET  /events      Server-Sent Events: every event of the hub
// The Host and the token are checked on the request head, before any body
// byte is read. No client, however slow, holds a thread of the server.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace orvane {

class CommandDispatcher;
class EventHub;

struct HeadlessOptions {
    int port = 0;       // 0: any free port
    std::string token;  // empty: a new random one
    std::chrono::milliseconds keep_alive{15'000};  // comment lines on idle event streams
    // A request head must arrive whole within head_deadline (also the idle
    // limit of a kept-alive connection), a command body within body_deadline,
    // and each answer must be taken by the client within write_deadline.
    std::chrono::milliseconds head_deadline{10'000};
    std::chrono::milliseconds body_deadline{30'000};
    std::chrono::milliseconds write_deadline{30'000};
    std::size_t max_head = 64 * 1024;          // past it: 431
    std::size_t max_body = 16 * 1024 * 1024;   // past it: 413, before any body byte is read
    std::size_t max_streams = 32;              // open event streams; more get 503
    std::size_t max_connections = 512;         // more are closed at once
};

class HeadlessServer {
public:
    HeadlessServer(CommandDispatcher& dispatcher, std::shared_ptr<EventHub> events, HeadlessOptions options = {});
    ~HeadlessServer();
    HeadlessServer(const HeadlessServer&) = delete;
    HeadlessServer& operator=(const HeadlessServer&) = delete;

    // Binds 127.0.0.1 and serves on a thread of its own; answers the port.
    // Throws Error when the port cannot be bound.
    int start();
    void stop();

    int port() const;
    const std::string& token() const;
    // http://127.0.0.1:<port>/?token=<token>
    std::string url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// 32 lowercase hex characters from the system's random source.
std::string random_token();

}  // namespace orvane
