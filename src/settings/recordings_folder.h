#pragma once
// The recordings folder and the user's videos folder.
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane {

struct Settings;

// The recordings folder: the setting when set and not empty, else
// "Orvane Player" in the user's videos folder. Creates nothing.
std::filesystem::path recordings_dir(const Settings& settings);

// The user's videos folder: XDG_VIDEOS_DIR of user-dirs.dirs under
// XDG_CONFIG_HOME (or ~/.config), else ~/Videos.
std::filesystem::path user_videos_dir();

// The videos folder named by XDG_VIDEOS_DIR in the text of user-dirs.dirs
// ("$HOME/..." or an absolute path); none when it is not set there.
std::optional<std::filesystem::path> videos_dir_from_user_dirs(std::string_view text,
                                                               const std::filesystem::path& home);

}  // namespace orvane
