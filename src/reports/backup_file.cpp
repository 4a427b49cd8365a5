// The backup document as a file: its text layout, its atomic write, and the
// guarded reading of a file that may come from anywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "reports/reports_internal.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

Error system_error(int code) { return Error(std::strerror(code)); }

}  // namespace

std::string backup_text(const Json& document) {
    // Texts come from the database and the settings; a stray byte that is
    // not UTF-8 is written as U+FFFD rather than failing the whole backup.
    // The unordered value type keeps its members in byte order, at every depth.
    const nlohmann::json sorted = nlohmann::json::parse(document.dump(-1, ' ', false, Json::error_handler_t::replace));
    return sorted.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string read_file_limited(const fs::path& path, std::size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw system_error(errno);
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw system_error(EISDIR);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            throw system_error(code);
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            throw FileTooLarge();
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

void write_file_replacing(const fs::path& path, std::string_view text) {
    if (path.empty() || !path.has_filename()) throw system_error(EISDIR);
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string tmpl = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    // mkstemp creates the file with mode 0600.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw system_error(errno);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        throw system_error(code);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(tmpl.c_str());
        throw system_error(code);
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(tmpl.c_str());
        throw system_error(code);
    }
    // Make the rename durable; a folder that cannot be synced changes nothing
    // about the outcome.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace orvane
