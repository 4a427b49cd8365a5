#pragma once
// The real program started with --headless and a data folder of its own:
// commands over /ipc and the event stream over /events.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/json.h"

namespace orvane::test {

class HeadlessProgram {
public:
    HeadlessProgram(const std::string& binary, const std::filesystem::path& home) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
                const auto dir = home / var;
                std::filesystem::create_directories(dir);
                ::setenv(var, dir.c_str(), 1);
            }
            ::execl(binary.c_str(), binary.c_str(), "--headless", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = ::fdopen(out[0], "r");
        char line[4096];
        while (stdout_ && std::fgets(line, sizeof line, stdout_)) {
            const std::string text(line);
            if (text.rfind("ORVANE_HEADLESS_URL=", 0) == 0) {
                url_ = text.substr(20);
                while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
                break;
            }
        }
    }
    ~HeadlessProgram() {
        stop_events_ = true;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (events_thread_.joinable()) events_thread_.join();
        if (stdout_) std::fclose(stdout_);
    }
    const std::string& url() const { return url_; }
    int port() const { return std::atoi(url_.substr(url_.rfind(':') + 1).c_str()); }
    std::string token() const { return url_.substr(url_.find("token=") + 6); }

    // {"ok": value} or {"error": text}.
    Json call(const std::string& cmd, const Json& args) const {
        httplib::Client client("127.0.0.1", port());
        client.set_read_timeout(30, 0);
        auto res = client.Post("/ipc", {{"X-Orvane-Token", token()}}, Json{{"cmd", cmd}, {"args", args}}.dump(),
                               "application/json");
        if (!res) return Json();
        return Json::parse(res->body, nullptr, false);
    }

    // Starts reading the event stream; events are kept in arrival order.
    void listen() {
        events_thread_ = std::thread([this] {
            httplib::Client client("127.0.0.1", port());
            client.set_read_timeout(1, 0);
            std::string buffer;
            while (!stop_events_) {
                client.Get("/events?token=" + token(), [&](const char* data, std::size_t len) {
                    buffer.append(data, len);
                    for (std::size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
                        take_frame(buffer.substr(0, end));
                        buffer.erase(0, end + 2);
                    }
                    return !stop_events_.load();
                });
            }
        });
    }
    // Waits until pred holds for the events so far; false on time-out.
    bool wait_events(const std::function<bool(const std::vector<std::pair<std::string, Json>>&)>& pred,
                     std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return pred(events_); });
    }

private:
    void take_frame(const std::string& frame) {
        std::string name, data;
        std::size_t pos = 0;
        while (pos < frame.size()) {
            const auto nl = frame.find('\n', pos);
            const std::string line = frame.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            if (line.rfind("event: ", 0) == 0) name = line.substr(7);
            if (line.rfind("data: ", 0) == 0) data = line.substr(6);
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        if (name.empty()) return;
        {
            std::lock_guard lock(mutex_);
            events_.emplace_back(name, Json::parse(data, nullptr, false));
        }
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
    std::string url_;
    std::atomic<bool> stop_events_{false};
    std::thread events_thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace orvane::test
