/*
 * Makes folders and files that only their owner can read. Folders are created one component at a
 * time with mode 0700. A folder owned by the user that is open to group or others is narrowed to
 * its owner bits. Files are opened without following a link, forced to 0600 and written in full.
 */
#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/error.h"

namespace orvane {

namespace fs = std::filesystem;

std::error_code create_private_dirs(const fs::path& path) {
    fs::path partial;
    for (const auto& part : path) {
        partial /= part;
        // The root of an absolute path, such as "/" in "/a/b", is never created.
        if (partial.empty() || partial == partial.root_path()) continue;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        const int cause = errno;
        struct stat st {};
        if (cause == EEXIST && ::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        // When something other than a folder is in the way, the error is ENOTDIR instead of
        // EEXIST.
        return std::error_code(cause == EEXIST ? ENOTDIR : cause, std::generic_category());
    }
    return {};
}

std::error_code make_private_dir(const fs::path& path) {
    if (auto ec = create_private_dirs(path)) return ec;
    struct stat st {};
    // lstat leaves a link at path alone, and a failing lstat is no error. Only an owned folder
    // with group or other bits is changed, for example 0755 to 0700.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

void write_private_file(const fs::path& path, std::string_view bytes) {
    auto failure = [&](int cause) { return Error(path.filename().string() + ": " + std::strerror(cause)); };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw failure(errno);
    // O_TRUNC keeps the mode of a file an older run made.
    int cause = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (cause == 0 && left > 0) {
        // Short writes advance the pointer and loop, and interrupted writes retry.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            cause = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // A close failure is reported only when nothing failed before it.
    if (::close(fd) != 0 && cause == 0) cause = errno;
    if (cause != 0) throw failure(cause);
}

}  // namespace orvane
