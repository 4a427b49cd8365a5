/*
 * Appends timestamped records to one process-wide log file and reads its last lines back. A single
 * Logger, guarded by its mutex, holds the open descriptor and path; write and tail do nothing
 * until open_log_file installs a file, and close_log returns them to that state.
 */
#include "core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <system_error>

#include "core/clock.h"

namespace orvane::log {

namespace {

// Checked only when the file is opened: a larger file is removed and started afresh, while during
// a run it may grow past this.
constexpr std::uintmax_t kMaxLogBytes = 5 * 1024 * 1024;

struct Logger {
    std::mutex mutex;
    int fd = -1;
    std::filesystem::path path;
};

Logger& logger() {
    static Logger instance;
    return instance;
}

// Every name is five characters wide so the target column lines up; the last return covers a value
// outside the enumerators.
std::string_view level_name(Level level) {
    switch (level) {
    case Level::Info:
        return "INFO ";
    case Level::Warn:
        return "WARN ";
    case Level::Error:
        return "ERROR";
    }
    return "INFO ";
}

// Loops over partial writes and retries interrupted ones; any other error drops the rest of the
// line.
void write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a full disk loses log lines, never the program
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

bool open_log_file(const std::filesystem::path& path) {
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    if (l.fd >= 0) return true;  // a logger is already installed; keep it

    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxLogBytes) std::filesystem::remove(path, ec);

    // O_APPEND puts each write at the current end; mode 0600 applies only when the file is
    // created, hence the fchmod.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);  // an older file may have been made readable to others
    l.fd = fd;
    l.path = path;
    return true;
}

void close_log() {
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    if (l.fd >= 0) ::close(l.fd);
    l.fd = -1;
    l.path.clear();
}

// The time is in UTC, and every line after the first is indented four spaces, so "a\nb" gives the
// header, a, a line feed, four spaces and b, with a final line feed.
std::string format_record(long long unix_seconds, Level level, std::string_view target, std::string_view message) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);

    std::string out;
    out.reserve(message.size() + target.size() + 40);
    out += '[';
    out += stamp;
    out += ' ';
    out += level_name(level);
    out += ' ';
    out += target;
    out += "] ";
    for (char c : message) {
        out += c;
        if (c == '\n') out += "    ";
    }
    out += '\n';
    return out;
}

void write(Level level, std::string_view target, std::string_view message) {
    Logger& l = logger();
    // Formatting outside the lock keeps writers from queueing on strftime.
    {
        std::lock_guard lock(l.mutex);
        if (l.fd < 0) return;
    }
    std::string line = format_record(now_unix(), level, target, message);
    // Checked again because close_log may have run while the line was formatted.
    std::lock_guard lock(l.mutex);
    if (l.fd >= 0) write_all(l.fd, line);
}

// Reads through its own descriptor opened by path, so only the path is copied under the lock;
// lines written after fstat are not seen.
std::vector<std::string> tail(std::size_t n) {
    std::vector<std::string> lines;
    if (n == 0) return lines;
    std::filesystem::path path;
    {
        std::lock_guard lock(logger().mutex);
        if (logger().fd < 0) return lines;
        path = logger().path;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lines;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return lines;
    }

    // Read backwards in blocks until n complete lines (plus the one before
    // them, to know where the first starts) are in memory.
    std::string buffer;
    off_t end = st.st_size;
    constexpr off_t kBlock = 64 * 1024;
    std::size_t newlines = 0;
    // Needs n+1 line feeds: with n 2, "a\nb\nc\n" has the three that bound b and c.
    while (end > 0 && newlines <= n) {
        off_t start = end > kBlock ? end - kBlock : 0;
        std::string block(static_cast<std::size_t>(end - start), '\0');
        ssize_t got = ::pread(fd, block.data(), block.size(), start);
        if (got <= 0) break;
        block.resize(static_cast<std::size_t>(got));
        for (char c : block)
            if (c == '\n') ++newlines;
        buffer.insert(0, block);
        end = start;
    }
    ::close(fd);

    std::size_t stop = buffer.size();
    if (stop > 0 && buffer[stop - 1] == '\n') --stop;  // the final line feed ends the last line
    // Walks back one line per step, newest first; a last line without a feed still counts, and
    // blank lines come back empty.
    while (lines.size() < n) {
        std::size_t nl = stop == 0 ? std::string::npos : buffer.rfind('\n', stop - 1);
        std::size_t begin = nl == std::string::npos ? 0 : nl + 1;
        // When nothing is left before stop, the walk ends without adding an empty line.
        if (begin == stop && nl == std::string::npos) {
            if (stop > 0) lines.push_back(buffer.substr(0, stop));
            break;
        }
        lines.push_back(buffer.substr(begin, stop - begin));
        // No feed before this line means it starts the buffer, so it is the earliest line read.
        if (nl == std::string::npos) break;
        stop = nl;
    }
    std::vector<std::string> ordered(lines.rbegin(), lines.rend());
    return ordered;
}

}  // namespace orvane::log
