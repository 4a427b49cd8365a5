#pragma once
// The places the page may have the desktop open or show: the data folder,
// the recordings folder, what lies inside them, and the files of
// recordings. Anything else (another folder, an address, a relative path,
// a name that does not exist) is refused before any program starts.
#include <filesystem>
#include <string>

namespace orvane {

struct AppState;

enum class ShownPathUse {
    Open,    // opened with the desktop's opener: folders only
    Reveal,  // shown in the file manager: files or folders
};

// The path, resolved (links followed), when the page may use it so;
// throws Error otherwise.
std::filesystem::path checked_shown_path(AppState& state, const std::string& path, ShownPathUse use);

}  // namespace orvane
