#pragma once
// Helpers for the headless transport tests: the built program started on
// its own data folder, a reader of an event stream that runs on its own
// thread, and JSON calls to /ipc.
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "support/headless_program.h"

extern char** environ;

namespace orvane::testing {

// Reads GET <target> as a stream until stopped; the text so far can be awaited.
class StreamReader {
public:
    StreamReader(std::string host, int port, std::string target) {
        thread_ = std::thread([this, host, port, target] {
            httplib::Client client(host, port);
            client.set_read_timeout(10, 0);
            auto res = client.Get(target.c_str(), [this](const char* data, std::size_t size) {
                {
                    std::lock_guard lock(mutex_);
                    text_.append(data, size);
                }
                changed_.notify_all();
                return !stop_;
            });
            std::lock_guard lock(mutex_);
            status_ = res ? res->status : -1;
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~StreamReader() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    // True once the text holds needle (within the time limit).
    bool wait_for(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return text_.find(needle) != std::string::npos; });
    }
    // True once the request has ended (within the time limit).
    bool wait_end(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return ended_; });
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    int status() {
        std::lock_guard lock(mutex_);
        return status_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    int status_ = 0;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct IpcResult {
    int status = -1;
    Json body;
};

inline IpcResult ipc(int port, const std::string& token, const std::string& cmd, const Json& args,
                     httplib::Headers extra = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    httplib::Headers headers = std::move(extra);
    if (!token.empty()) headers.emplace("X-Orvane-Token", token);
    Json body{{"cmd", cmd}, {"args", args}};
    auto res = client.Post("/ipc", headers, body.dump(), "application/json");
    IpcResult out;
    if (!res) return out;
    out.status = res->status;
    out.body = Json::parse(res->body, nullptr, false);
    return out;
}

using test::HeadlessProcess;

struct ServedUrl {
    int port = 0;
    std::string token;
};

inline ServedUrl parse_url_line(const std::string& line) {
    static const std::string prefix = "ORVANE_HEADLESS_URL=http://127.0.0.1:";
    ServedUrl url;
    if (line.rfind(prefix, 0) != 0) return url;
    std::size_t slash = line.find("/?token=", prefix.size());
    if (slash == std::string::npos) return url;
    url.port = std::stoi(line.substr(prefix.size(), slash - prefix.size()));
    url.token = line.substr(slash + 8);
    return url;
}

}  // namespace orvane::testing
