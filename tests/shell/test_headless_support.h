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

// The program started with a fresh XDG folder set and its stdout on a pipe.
class HeadlessProcess {
public:
    HeadlessProcess(const std::filesystem::path& root, std::vector<std::string> extra_args = {}) {
        const char* bin = std::getenv("ORVANE_PLAYER_BIN");
        if (bin == nullptr) throw std::runtime_error("ORVANE_PLAYER_BIN is not set");

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "HOME="})
                if (entry.rfind(drop, 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        env.push_back("XDG_DATA_HOME=" + (root / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        env.push_back("HOME=" + (root / "home").string());

        std::vector<std::string> args{bin, "--headless"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        started_ = std::chrono::steady_clock::now();
        int rc = posix_spawn(&pid_, bin, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (rc != 0) throw std::runtime_error("cannot start " + std::string(bin));
    }

    ~HeadlessProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Reads standard output until a full line arrives; empty at the time limit or at its end.
    std::string read_line(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds(0)) return {};
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[512];
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    std::chrono::steady_clock::duration since_start() const { return std::chrono::steady_clock::now() - started_; }

    // Sends sig and answers the exit status (-1 when it does not end in time).
    int stop(int sig, std::chrono::milliseconds limit) {
        ::kill(pid_, sig);
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Drains whatever else the program printed (to check it printed nothing more).
    std::string rest_of_output() {
        std::string rest = buffer_;
        char chunk[512];
        ssize_t n;
        while ((n = ::read(out_, chunk, sizeof chunk)) > 0) rest.append(chunk, static_cast<std::size_t>(n));
        return rest;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::chrono::steady_clock::time_point started_;
};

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
