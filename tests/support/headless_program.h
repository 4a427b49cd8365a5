#pragma once
// The real program started with --headless on XDG folders of its own
// (root/data, root/config, root/home): its output line by line, its stop
// with a signal, commands over /ipc and the event stream over /events.
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/json.h"

extern char** environ;

namespace orvane::test {

// How the program is started by ProgramProcess.
struct ProgramStart {
    std::vector<std::string> args;        // after its name
    bool with_display = false;            // keep DISPLAY and WAYLAND_DISPLAY
    std::string data_name = "data";       // XDG_DATA_HOME is root/<data_name>
    std::filesystem::path output_file;    // standard output there instead of a pipe
    std::filesystem::path error_file;     // standard error there (empty: ours)
    std::string binary;                   // empty: ORVANE_PLAYER_BIN
};

// The program started on root's XDG folders (root/<data>, root/config,
// root/home); killed at the end unless it has ended.
class ProgramProcess {
public:
    ProgramProcess(const std::filesystem::path& root, ProgramStart start) {
        std::string binary = start.binary;
        if (binary.empty()) {
            const char* env_bin = std::getenv("ORVANE_PLAYER_BIN");
            if (env_bin == nullptr) throw std::runtime_error("ORVANE_PLAYER_BIN is not set");
            binary = env_bin;
        }
        const char* bin = binary.c_str();

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool keep = true;
            for (const char* drop : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "HOME="})
                if (entry.rfind(drop, 0) == 0) keep = false;
            if (!start.with_display)
                for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY="})
                    if (entry.rfind(drop, 0) == 0) keep = false;
            if (keep) env.push_back(entry);
        }
        env.push_back("XDG_DATA_HOME=" + (root / start.data_name).string());
        env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        env.push_back("HOME=" + (root / "home").string());

        std::vector<std::string> args{bin};
        args.insert(args.end(), start.args.begin(), start.args.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int fds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (start.output_file.empty()) {
            if (::pipe(fds) != 0) throw std::runtime_error("pipe");
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, start.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (!start.error_file.empty())
            posix_spawn_file_actions_addopen(&actions, 2, start.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        started_ = std::chrono::steady_clock::now();
        int rc = posix_spawn(&pid_, bin, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (fds[1] >= 0) ::close(fds[1]);
        out_ = fds[0];
        if (rc != 0) throw std::runtime_error("cannot start " + std::string(bin));
    }

    ~ProgramProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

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
            if (left <= std::chrono::milliseconds(0) || out_ < 0) return {};
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[512];
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    std::chrono::steady_clock::duration since_start() const { return std::chrono::steady_clock::now() - started_; }

    // The exit status once it ends by itself (-1 when still running at the limit).
    int wait(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                last_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (pid_ <= 0) return last_status_;
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Sends sig and answers the exit status (-1 when it does not end in time).
    int stop(int sig, std::chrono::milliseconds limit) {
        if (pid_ > 0) ::kill(pid_, sig);
        return wait(limit);
    }

    bool running() {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    // Drains whatever else the program printed (to check it printed nothing more).
    std::string rest_of_output() {
        std::string rest = buffer_;
        char chunk[512];
        ssize_t n;
        while (out_ >= 0 && (n = ::read(out_, chunk, sizeof chunk)) > 0) rest.append(chunk, static_cast<std::size_t>(n));
        return rest;
    }

private:
    pid_t pid_ = -1;
    int last_status_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::chrono::steady_clock::time_point started_;
};

// The program with --headless and its output on a pipe.
class HeadlessProcess : public ProgramProcess {
public:
    // The program is ORVANE_PLAYER_BIN unless binary names one.
    explicit HeadlessProcess(const std::filesystem::path& root, std::vector<std::string> extra_args = {},
                             std::string binary = {})
        : ProgramProcess(root, start_of(std::move(extra_args), std::move(binary))) {}

private:
    static ProgramStart start_of(std::vector<std::string> extra_args, std::string binary) {
        ProgramStart start;
        start.args.push_back("--headless");
        start.args.insert(start.args.end(), extra_args.begin(), extra_args.end());
        start.binary = std::move(binary);
        return start;
    }
};

// The program serving /ipc and /events: started through HeadlessProcess on
// root's XDG folders, its address read from the line it prints.
class HeadlessProgram {
public:
    HeadlessProgram(const std::string& binary, const std::filesystem::path& root) : process_(root, {}, binary) {
        const std::string prefix = "ORVANE_HEADLESS_URL=";
        for (std::string line; !(line = process_.read_line(std::chrono::seconds(20))).empty();) {
            if (line.rfind(prefix, 0) == 0) {
                url_ = line.substr(prefix.size());
                while (!url_.empty() && url_.back() == '\r') url_.pop_back();
                break;
            }
        }
    }
    ~HeadlessProgram() {
        stop_events_ = true;
        process_.stop(SIGTERM, std::chrono::seconds(10));
        if (events_thread_.joinable()) events_thread_.join();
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

    HeadlessProcess process_;
    std::string url_;
    std::atomic<bool> stop_events_{false};
    std::thread events_thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace orvane::test
