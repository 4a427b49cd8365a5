#pragma once
// The headless transport: the page and the command protocol over HTTP on
// 127.0.0.1, for a browser or a test driver. Every request carries the
// per-start token; any Host but 127.0.0.1:<port> or localhost:<port> is
// refused, so a page of another site cannot reach the server by DNS tricks.
//   GET  /            the page (token in the query once, then a cookie)
//   POST /ipc         {"cmd", "args"} with X-Orvane-Token -> {"ok"} or {"error"}
//   GET  /events      Server-Sent Events: every event of the hub
#include <chrono>
#include <memory>
#include <string>

namespace orvane {

class CommandDispatcher;
class EventHub;

struct HeadlessOptions {
    int port = 0;       // 0: any free port
    std::string token;  // empty: a new random one
    std::chrono::milliseconds keep_alive{15'000};  // comment lines on idle event streams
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
