#pragma once
// Files and folders the program makes for itself hold playlists, tokens and
// the user's viewing: they are private to the user (0600 files, 0700
// folders) whatever the umask.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace orvane {

// Creates every missing folder of `path`, each 0700. Folders that exist
// keep their mode. Answers the first failure, or no error.
std::error_code create_private_dirs(const std::filesystem::path& path);

// The same, and a folder of the program's own that an older run left
// open to others loses those rights.
std::error_code make_private_dir(const std::filesystem::path& path);

// Writes `bytes` to `path`, replacing what was there, as a 0600 file (an
// older file keeps no wider mode). A link at `path` is refused. Throws Error.
void write_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvane
