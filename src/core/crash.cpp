#include "core/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "core/log.h"

namespace orvane {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kMaxPath = 4096;
constexpr const char* kUnknownLocation = "unknown:0";

// Set once at installation; read by the handlers, which may run on any thread.
char g_crash_path[kMaxPath];
std::atomic<bool> g_installed{false};
// The first fatal error of a run wins: the abort that follows an uncaught
// exception must not replace its text with a bare "SIGABRT".
std::atomic<bool> g_crash_written{false};
std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[sizeof kFatalSignals / sizeof kFatalSignals[0]];
std::mutex g_install_mutex;

// Signal-safe: open, write and close only.
void write_raw(const char* text, std::size_t size) {
    int fd = ::open(g_crash_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    while (size > 0) {
        ssize_t n = ::write(fd, text, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

const char* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    }
    return "signal";
}

int signal_index(int sig) {
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        if (kFatalSignals[i] == sig) return static_cast<int>(i);
    return -1;
}

void append(char* buf, std::size_t& len, std::size_t cap, const char* text) {
    while (*text && len + 1 < cap) buf[len++] = *text++;
    buf[len] = '\0';
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    if (!g_crash_written.exchange(true)) {
        char text[128];
        std::size_t len = 0;
        append(text, len, sizeof text, "fatal signal ");
        append(text, len, sizeof text, signal_name(sig));
        append(text, len, sizeof text, "\n");
        append(text, len, sizeof text, kUnknownLocation);
        write_raw(text, len);
    }

    // Hand the signal on to whoever handled it before (often the default,
    // which ends the process with its usual status and core dump).
    int index = signal_index(sig);
    struct sigaction previous = index >= 0 ? g_previous_actions[index] : (struct sigaction){};
    if (index < 0 || (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)) {
        previous = {};
        previous.sa_handler = SIG_DFL;
    }
    ::sigaction(sig, &previous, nullptr);
    // A fault raised by the kernel repeats when the instruction runs again;
    // a signal sent by a process (abort, kill) has to be sent once more.
    if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void on_terminate() {
    std::string message;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (const std::string& s) {
            message = s;
        } catch (const char* s) {
            message = s ? s : "";
        } catch (...) {
        }
    }
    if (!g_crash_written.exchange(true)) {
        std::string text = crash_text(message, kUnknownLocation);
        write_raw(text.data(), text.size());
    }
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

}  // namespace

std::string crash_text(std::string_view message, std::string_view location) {
    std::string text(message.empty() ? std::string_view("panic") : message);
    text += '\n';
    text += location;
    return text;
}

void write_pending_crash(const std::filesystem::path& path, std::string_view message, std::string_view location) {
    std::string text = crash_text(message, location);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void install_crash_hook(const std::filesystem::path& crash_file) {
    const std::string& native = crash_file.native();
    if (native.size() >= kMaxPath) return;  // no room for it: run without the hook
    // A later installation (a second set-up in one process) moves the file
    // and takes over from any handler installed since.
    std::lock_guard lock(g_install_mutex);
    std::memcpy(g_crash_path, native.c_str(), native.size() + 1);
    std::terminate_handler current = std::get_terminate();
    if (current != on_terminate) g_previous_terminate = std::set_terminate(on_terminate);

    struct sigaction action{};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        struct sigaction existing{};
        if (::sigaction(kFatalSignals[i], nullptr, &existing) != 0) continue;
        bool ours = (existing.sa_flags & SA_SIGINFO) && existing.sa_sigaction == on_fatal_signal;
        if (!ours) ::sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
    }
    g_installed = true;
}

void fatal_error(std::string_view message, std::source_location where) {
    std::string location = std::string(where.file_name()) + ":" + std::to_string(where.line());
    log::error(log::kCore, "fatal error: " + std::string(message) + " at " + location);
    if (g_installed && !g_crash_written.exchange(true)) {
        std::string text = crash_text(message, location);
        write_raw(text.data(), text.size());
    }
    std::abort();
}

}  // namespace orvane
