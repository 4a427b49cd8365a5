#pragma once
// The set-up step: everything the commands and background tasks rely on,
// prepared once before the first command is served.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_identity.h"

namespace orvane {

struct AppState;
class CredentialStore;
class ShellHost;

inline constexpr const char* kLegacyFolderName = "org.korvalink.player";

struct SetupOptions {
    // Default: $XDG_DATA_HOME (or ~/.local/share) joined with the identifier.
    std::optional<std::filesystem::path> data_dir;
    // Default: the running executable.
    std::optional<std::filesystem::path> executable_path;
    // Default: resource_dir_for(executable).
    std::optional<std::filesystem::path> resource_dir;
    // Default: the PATH of the environment (used to find ffmpeg and mpv).
    std::optional<std::string> search_path;
    // Default: the system credential store.
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<ShellHost> shell;  // null in headless mode
    std::size_t workers = 0;           // 0: one per core, at least 4
};

// Points where later parts of the start join in; an empty one is skipped.
// Each runs on the set-up thread with the state already built.
struct SetupHooks {
    std::function<void(const std::shared_ptr<AppState>&)> attach_native_player;  // callback, then the main window
    std::function<void(const std::shared_ptr<AppState>&)> start_crash_report;    // report of the previous run
    std::function<void(const std::shared_ptr<AppState>&)> restore_main_window;   // bounds, window events
    std::function<void(const std::shared_ptr<AppState>&)> start_scheduler;       // the 15-second loop
};

// Runs the whole set-up. Throws Error "app data dir" when there is no data
// folder and "open database: ..." when the database cannot be opened.
std::shared_ptr<AppState> setup_app(const SetupOptions& options, const SetupHooks& hooks);

// The per-user data folder from the environment; throws Error "app data dir".
std::filesystem::path default_data_dir();

// Takes the one-instance lock of a data folder (creating the folder) and
// keeps it until the process ends or replaces its image. Answers false when
// another process holds it; throws Error when the lock file cannot be opened.
bool hold_instance_lock(const std::filesystem::path& data_dir);

// The running executable (from /proc/self/exe); empty when unknown.
std::filesystem::path current_executable();

// <exe folder>/../share/orvane-player when it exists, else the exe folder.
std::filesystem::path resource_dir_for(const std::filesystem::path& executable);

// Copies the database, its journal files, settings.json and the m3u folder
// from the legacy sibling folder, only when data_dir holds no database.
void copy_legacy_data(const std::filesystem::path& data_dir);

struct ToolPaths {
    std::filesystem::path bin_dir;
    std::filesystem::path ffmpeg;
    std::filesystem::path mpv;
};

// Chooses the tools folder and the ffmpeg and mpv programs. Candidates are
// absolute: <resource>/bin, <exe folder>/bin, the exe folder, then the
// absolute folders of search_path. Never a path relative to the current folder.
ToolPaths pick_tools(const std::filesystem::path& resource_dir, const std::filesystem::path& executable,
                     std::string_view search_path);

}  // namespace orvane
