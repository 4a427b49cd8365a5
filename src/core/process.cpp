/*
 * Starts child programs with posix_spawn from an argument vector. Standard input and output go to
 * /dev/null, and every descriptor from 3 up is closed. ChildProcess holds the child's id and the
 * read end of a pipe on its error output. Its mutex orders reaping against killing, and the
 * destructor reaps or kills whatever is left. spawn_detached gives its child its own process group
 * and a thread that reaps it.
 */
#include "core/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/error.h"

extern char** environ;

namespace orvane {

namespace {

std::string system_text(int err) { return std::strerror(err); }

// The program's name first, then its arguments, as exec wants them.
std::vector<char*> argument_vector(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow the strings' storage, so argv is valid only while program and args live.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Standard input and output on the null device, the error output on error_fd
// (ours when -1); from 3 on, nothing of ours.
void quiet_streams(posix_spawn_file_actions_t& actions, int error_fd) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // dup2 leaves the copy on 2 without close-on-exec, so the child keeps it while the original
    // end is closed with the rest.
    if (error_fd >= 0) posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
}

// The child starts with no blocked signals and default handlers, whatever
// this process has set up for its own threads.
void clean_signals(posix_spawnattr_t& attr, short more_flags) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without resetting every handler, a signal this process ignores would stay ignored across
    // exec.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | more_flags));
}

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw Error("pipe: " + system_text(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    quiet_streams(actions, pipe_fds[1]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    clean_signals(attr, 0);

    // name must outlive argv, which points into it.
    const std::string name = program.string();
    std::vector<char*> argv = argument_vector(name, args);
    pid_t pid = 0;
    // posix_spawn does not search PATH, and it returns its error number instead of setting errno.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipe_fds[1]);
    // The parent's write end is already closed, so the pipe reaches end of file once the child
    // exits. On failure, the read end is closed too.
    if (rc != 0) {
        ::close(pipe_fds[0]);
        throw Error(program.string() + ": " + system_text(rc));
    }
    return std::shared_ptr<ChildProcess>(new ChildProcess(pid, pipe_fds[0]));
}

ChildProcess::~ChildProcess() {
    if (error_fd_ >= 0) ::close(error_fd_);
    // A process nobody waited for would stay a zombie.
    std::lock_guard lock(mutex_);
    if (!status_) {
        int status = 0;
        // An exited child is collected by this call. One still running is killed and then waited
        // for.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
}

std::string ChildProcess::read_error_output() {
    std::string out;
    if (error_fd_ < 0) return out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(error_fd_, buf, sizeof buf);
        if (n > 0) {
            // ffmpeg at log level error writes little; cap what a runaway could fill.
            if (out.size() < (1u << 20)) out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // End of file or a read error ends the loop. The descriptor is closed either way, so a
        // second call answers empty.
        break;
    }
    ::close(error_fd_);
    error_fd_ = -1;
    return out;
}

std::optional<int> ChildProcess::try_wait() {
    std::lock_guard lock(mutex_);
    // The remembered status spares a second waitpid on an id already collected.
    if (status_) return status_;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return std::nullopt;
    if (r < 0) throw Error("waitpid: " + system_text(errno));
    status_ = status;
    return status_;
}

int ChildProcess::wait() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (status_) return *status_;
            int status = 0;
            // This blocks while holding the mutex, so try_wait and kill on other threads wait
            // until the exit is collected.
            const pid_t r = ::waitpid(pid_, &status, 0);
            if (r == pid_) {
                status_ = status;
                return status;
            }
            // An interrupted wait releases the lock and retries.
            if (r < 0 && errno != EINTR) throw Error("waitpid: " + system_text(errno));
        }
    }
}

void ChildProcess::kill() {
    // Under the same lock as the collection, so a reused process id is never hit.
    std::lock_guard lock(mutex_);
    if (!status_) ::kill(pid_, SIGKILL);
}

// A child killed by a signal, or one exiting with any nonzero code such as 1, is not ok.
bool ChildProcess::exited_ok(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
    auto child = ChildProcess::start(program, args);
    ChildResult result;
    // The error output is drained before waiting, so the child cannot stall on a full pipe.
    result.error_output = child->read_error_output();
    result.status = child->wait();
    return result;
}

int spawn_detached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv = argument_vector(program, args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    quiet_streams(actions, -1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of 0 puts the child in a new group whose id is its own.
    clean_signals(attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return rc;
    // Reaping in the background keeps the child from staying a zombie. EINTR retries the wait.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

}  // namespace orvane
