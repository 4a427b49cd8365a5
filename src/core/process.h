#pragma once
// Child programs of this one. Every child starts from an argument vector
// (never through a shell), with none of our descriptors (database, log,
// sockets), no blocked signals and default signal handlers, and is reaped.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A child we follow: its standard input and output on the null device and
// its error output on a pipe; polled without blocking and killed on request.
class ChildProcess {
public:
    // Throws Error with the system's reason when the program cannot be started.
    static std::shared_ptr<ChildProcess> start(const std::filesystem::path& program,
                                               const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the error output to its end (normally ffmpeg's exit) and closes it.
    std::string read_error_output();
    // The exit status once the process has ended (collected once, then
    // remembered); none while it runs. Throws Error when the query fails.
    std::optional<int> try_wait();
    // Blocks until the process has ended; answers its status.
    int wait();
    // The unconditional kill; nothing once the exit has been collected.
    void kill();

    static bool exited_ok(int status);

private:
    ChildProcess(pid_t pid, int error_fd) : pid_(pid), error_fd_(error_fd) {}
    std::mutex mutex_;
    pid_t pid_;
    int error_fd_;
    std::optional<int> status_;
};

// Runs the program to its end; answers its status and error output.
struct ChildResult {
    int status = 0;
    std::string error_output;
};
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args);

// Starts a program nobody waits for (a player, the desktop's opener), found
// on PATH when the name has no slash: standard input and output on the null
// device, our error output, a process group of its own so a Ctrl-C meant for
// us stays away from it. A background thread only reaps it. Answers 0, or
// the system's error number when it cannot be started.
[[nodiscard]] int spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace orvane
