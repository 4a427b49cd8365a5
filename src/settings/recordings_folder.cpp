// The recordings folder: the user's choice, else a folder of the program in
// the user's videos folder (never the temporary folder, which the system empties).
#include "settings/recordings_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "settings/settings.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// user-dirs.dirs is a shell fragment: blanks around its parts are ASCII.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// HOME counts only when it is an absolute path. Otherwise the password database entry is used, and
// "/" when neither gives one.
fs::path home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return "/";
}

}  // namespace

// Lines are read in order and each valid XDG_VIDEOS_DIR line overwrites found, so the last one
// wins.
std::optional<fs::path> videos_dir_from_user_dirs(std::string_view text, const fs::path& home) {
    std::istringstream in{std::string(text)};
    std::optional<fs::path> found;
    for (std::string line; std::getline(in, line);) {
        std::string_view l = trim_blanks(line);
        constexpr std::string_view key = "XDG_VIDEOS_DIR";
        // This is a prefix test. A longer key such as XDG_VIDEOS_DIRS passes it but then fails the
        // '=' check below.
        if (l.substr(0, key.size()) != key) continue;
        l = trim_blanks(l.substr(key.size()));
        if (l.empty() || l.front() != '=') continue;
        l = trim_blanks(l.substr(1));
        // Only a double-quoted value counts, and it must be at least two characters long.
        if (l.size() < 2 || l.front() != '"') continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = 1; i < l.size(); ++i) {
            // A backslash takes the next character as is, so an escaped quote does not end the
            // value.
            if (l[i] == '\\' && i + 1 < l.size()) {
                value += l[++i];
            } else if (l[i] == '"') {
                closed = true;
                break;
            } else {
                value += l[i];
            }
        }
        // A value with no closing quote leaves found unchanged.
        if (!closed) continue;
        constexpr std::string_view home_var = "$HOME";
        // "$HOME" must stand alone or be followed by '/'. "$HOME/Videos" gives home/Videos and
        // "$HOME" gives home, while "$HOMEX" is not absolute either and is ignored.
        if (value.compare(0, home_var.size(), home_var) == 0 &&
            (value.size() == home_var.size() || value[home_var.size()] == '/')) {
            std::string rest = value.substr(home_var.size());
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            found = rest.empty() ? home : home / rest;
        } else if (!value.empty() && value.front() == '/') {
            found = fs::path(value);
        }
    }
    return found;
}

fs::path user_videos_dir() {
    const fs::path home = home_dir();
    fs::path config = home / ".config";
    // XDG_CONFIG_HOME counts only when absolute, as with HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config = xdg;
    std::ifstream file(config / "user-dirs.dirs");
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        // A file with no usable line falls through to ~/Videos, the same as a missing file.
        if (auto dir = videos_dir_from_user_dirs(text.str(), home)) return *dir;
    }
    return home / "Videos";
}

fs::path recordings_dir(const Settings& settings) {
    const auto& directory = settings.recording.directory;
    // An empty string is treated the same as an unset directory.
    if (directory && !directory->empty()) return fs::path(*directory);
    return user_videos_dir() / "Orvane Player";
}

}  // namespace orvane
