/*
 * Finds the data folder and the external tools, and builds the application state in a fixed order.
 * setup_app opens the log, installs the crash hook, picks the ffmpeg and mpv paths, copies legacy
 * data if the new folder has no database, loads settings, opens the database, builds two HTTP
 * clients, fills AppState and runs the optional hooks. A database that fails to open is logged,
 * written as a pending crash and rethrown; a bad proxy only falls back to a default client.
 * hold_instance_lock runs apart from setup_app and keeps one process per data folder.
 */
#include "app/setup.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "app/http_build.h"
#include "core/app_state.h"
#include "core/crash.h"
#include "core/db.h"
#include "core/error.h"
#include "core/events.h"
#include "core/http.h"
#include "core/log.h"
#include "core/private_files.h"
#include "core/runtime.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

// Also listed literally among the legacy files copied in copy_legacy_data; the two must agree.
constexpr const char* kDatabaseFile = "korvalink.sqlite";
constexpr const char* kLogFile = "korvalink.log";
constexpr const char* kSettingsFile = "settings.json";

// Uses symlink_status, so a dangling symlink counts as present. Any error counts as absent.
bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

// Replaces the permissions with owner read and write only. A failure is ignored.
void make_private(const fs::path& file) {
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

// Overwrites any existing target. Returns false when the copy fails; permissions are tightened
// only after a successful copy.
bool copy_private(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) return false;
    make_private(to);
    return true;
}

// A program the process may start: a regular file with the execute right.
bool holds_program(const fs::path& folder, const char* name) {
    // Rejects empty and relative folders, so no tool is ever looked up relative to the current
    // folder.
    if (folder.empty() || !folder.is_absolute()) return false;
    fs::path candidate = folder / name;
    std::error_code ec;
    // access with X_OK checks that this process may execute the file, not just that it exists.
    return fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0;
}

// Splits a PATH-style string and keeps only its absolute entries: "/usr/bin::bin:/opt" gives
// /usr/bin and /opt.
std::vector<fs::path> absolute_search_folders(std::string_view search_path) {
    std::vector<fs::path> folders;
    std::size_t start = 0;
    // The <= bound also visits an empty entry after a trailing colon. The loop ends once start
    // passes the size, one past the final end.
    while (start <= search_path.size()) {
        std::size_t end = search_path.find(':', start);
        if (end == std::string_view::npos) end = search_path.size();
        fs::path folder(std::string(search_path.substr(start, end - start)));
        // Empty and relative entries name the current folder: never used.
        if (folder.is_absolute()) folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

// Any exception from the settings-based client falls back to a default config, so setup_app always
// gets both clients.
HttpClient build_client(const Settings& settings, bool follow_redirects) {
    try {
        return build_http_client(settings, follow_redirects);
    } catch (const std::exception& e) {
        // Both clients must exist; one built from defaults serves until the
        // user fixes the setting.
        log::warn(log::kCore, std::string("http client: ") + e.what() + "; using the default client");
        HttpClientConfig config;
        config.follow_redirects = follow_redirects;
        return HttpClient(config);
    }
}

}  // namespace

// Looks first at XDG_DATA_HOME, then at HOME plus .local/share, then at the passwd home; relative
// values are skipped. HOME=/home/u gives /home/u/.local/share/ followed by kAppIdentifier.
fs::path default_data_dir() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        fs::path home;
        if (const char* h = std::getenv("HOME"); h && fs::path(h).is_absolute()) {
            home = h;
        } else {
            struct passwd pw{};
            struct passwd* found = nullptr;
            // If this buffer is too small, getpwuid_r fails, home stays empty and the function
            // throws.
            char buffer[4096];
            if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
                fs::path(found->pw_dir).is_absolute())
                home = found->pw_dir;
        }
        if (home.empty()) throw Error("app data dir");
        base = home / ".local" / "share";
    }
    return base / kAppIdentifier;
}

// Returns true when this process took the lock and false when another process holds it. Any other
// open or lock failure throws.
bool hold_instance_lock(const fs::path& data_dir) {
    // A failure shows at the first use of the folder.
    (void)create_private_dirs(data_dir);
    const fs::path file = data_dir / "instance.lock";
    // Close-on-exec: a restart replaces the image and takes the lock anew,
    // and children (ffmpeg, mpv) never inherit it.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw Error("cannot open " + file.string() + ": " + std::strerror(errno));
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting. EINTR just
    // retries.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK) return false;
        throw Error("cannot lock " + file.string() + ": " + std::strerror(cause));
    }
    return true;  // fd stays open: the lock lives as long as the process
}

// Returns an empty path when /proc/self/exe cannot be read.
fs::path current_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

// For /opt/o/bin/app this returns /opt/o/share/orvane-player when that folder exists;
// lexically_normal removes the "..". Otherwise it returns /opt/o/bin.
fs::path resource_dir_for(const fs::path& executable) {
    fs::path folder = executable.parent_path();
    fs::path shared = folder / ".." / "share" / "orvane-player";
    std::error_code ec;
    if (fs::is_directory(shared, ec)) return shared.lexically_normal();
    return folder;
}

// Copies only when the new folder has no database and the legacy sibling folder has one, so an
// existing database is never overwritten.
void copy_legacy_data(const fs::path& data_dir) {
    if (file_exists(data_dir / kDatabaseFile)) return;
    fs::path parent = data_dir.parent_path();
    // An empty parent, or a parent equal to the folder itself (as at the root), has no sibling to
    // copy from.
    if (parent.empty() || parent == data_dir) return;
    fs::path legacy = parent / kLegacyFolderName;
    if (!file_exists(legacy / kDatabaseFile)) return;

    // The WAL and shm files are copied with the database so that it includes changes not yet
    // checkpointed. Missing files are skipped.
    for (const char* name : {"korvalink.sqlite", "korvalink.sqlite-wal", "korvalink.sqlite-shm", "settings.json"}) {
        std::error_code ec;
        if (fs::is_regular_file(legacy / name, ec)) copy_private(legacy / name, data_dir / name);
    }

    (void)make_private_dir(data_dir / "m3u");
    std::error_code ec;
    fs::directory_iterator it(legacy / "m3u", ec);
    if (ec) return;
    // Stops silently at the first iteration error; files already copied remain.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;
        copy_private(it->path(), data_dir / "m3u" / it->path().filename());
    }
}

// Chooses bin_dir in this order: resource/bin if it holds mpv, then exe/bin if it holds mpv, then
// the executable's folder, then the resource folder, then /usr/bin.
ToolPaths pick_tools(const fs::path& resource_dir, const fs::path& executable, std::string_view search_path) {
    fs::path exe_dir = executable.is_absolute() ? executable.parent_path() : fs::path();
    std::vector<fs::path> folders;
    if (resource_dir.is_absolute()) folders.push_back(resource_dir / "bin");
    if (!exe_dir.empty()) {
        folders.push_back(exe_dir / "bin");
        folders.push_back(exe_dir);
    }

    ToolPaths tools;
    fs::path resource_bin = resource_dir.is_absolute() ? resource_dir / "bin" : fs::path();
    if (holds_program(resource_bin, "mpv")) {
        tools.bin_dir = resource_bin;
    } else if (!exe_dir.empty() && holds_program(exe_dir / "bin", "mpv")) {
        tools.bin_dir = exe_dir / "bin";
    } else if (!exe_dir.empty()) {
        tools.bin_dir = exe_dir;
    } else if (resource_dir.is_absolute()) {
        tools.bin_dir = resource_dir;
    } else {
        tools.bin_dir = "/usr/bin";  // no executable path at all: still never the current folder
    }

    // Searches the bundled folders, then the absolute PATH entries. If neither has the tool, it
    // falls back to bin_dir/name even when that file is missing. With mpv only in /usr/bin, mpv
    // resolves to /usr/bin/mpv.
    auto find = [&](const char* name) {
        for (const auto& folder : folders)
            if (holds_program(folder, name)) return folder / name;
        for (const auto& folder : absolute_search_folders(search_path))
            if (holds_program(folder, name)) return folder / name;
        return tools.bin_dir / name;
    };
    tools.ffmpeg = find("ffmpeg");
    tools.mpv = find("mpv");
    return tools;
}

std::shared_ptr<AppState> setup_app(const SetupOptions& options, const SetupHooks& hooks) {
    // Data folder.
    fs::path data_dir = options.data_dir ? *options.data_dir : default_data_dir();
    // An empty options.data_dir is refused here rather than creating files relative to the current
    // folder.
    if (data_dir.empty()) throw Error("app data dir");
    // A failure shows at the first use of the folder.
    (void)create_private_dirs(data_dir);

    // Log file and the first line.
    log::open_log_file(data_dir / kLogFile);
    log::info(log::kCore, "Orvane Player starting; data dir " + data_dir.string());

    // Crash hook.
    fs::path crash_file = data_dir / kPendingCrashFile;
    // Installed before the settings and the database, so failures in those steps happen with the
    // crash hook already active.
    install_crash_hook(crash_file);

    // Tools folder. It depends on nothing of the steps after it, and choosing it
    // here keeps "bin dir" the second line of the run, ahead of any warning
    // of the settings or the database.
    fs::path executable = options.executable_path ? *options.executable_path : current_executable();
    fs::path resource_dir = options.resource_dir ? *options.resource_dir : resource_dir_for(executable);
    std::string search_path;
    if (options.search_path) {
        search_path = *options.search_path;
    } else if (const char* env = std::getenv("PATH")) {
        search_path = env;
    }
    ToolPaths tools = pick_tools(resource_dir, executable, search_path);
    log::info(log::kCore, "bin dir " + tools.bin_dir.string());

    // Legacy copy.
    copy_legacy_data(data_dir);

    // Settings.
    std::shared_ptr<CredentialStore> credentials =
        options.credentials ? options.credentials : default_credential_store();
    // Settings are loaded before the database. A database failure therefore still leaves the
    // settings step logged.
    Settings loaded = load_settings(data_dir, *credentials);
    auto settings = std::make_shared<SettingsStore>(data_dir / kSettingsFile, std::move(loaded), credentials);

    // Database: without it nothing works, so its failure ends the start
    // and is kept for the crash report of the next start.
    std::shared_ptr<DbHandle> db;
    try {
        db = open_database(data_dir / kDatabaseFile);
    } catch (const std::exception& e) {
        Error failure = Error::context("open database", e);
        log::error(log::kCore, failure.what());
        write_pending_crash(crash_file, failure.what(),
                            std::string(__FILE__) + ":" + std::to_string(__LINE__));
        throw failure;
    }

    // HTTP clients, from the settings as they are at start.
    HttpClient http = build_client(settings_snapshot(*settings), true);
    HttpClient http_noredirect = build_client(settings_snapshot(*settings), false);

    // The application state.
    std::size_t workers = options.workers;
    // hardware_concurrency may return 0, and std::max then still gives 4 workers.
    if (workers == 0) workers = std::max<std::size_t>(4, std::thread::hardware_concurrency());
    auto state = std::make_shared<AppState>();
    state->settings = settings;
    state->data_dir = data_dir;
    state->bin_dir = tools.bin_dir;
    state->ffmpeg_path = tools.ffmpeg;
    state->mpv_path = tools.mpv;
    state->db = std::move(db);
    state->http = std::move(http);
    state->http_noredirect = std::move(http_noredirect);
    state->runtime = std::make_shared<Runtime>(workers, 4);
    state->shell = options.shell;
    state->resource_dir = resource_dir;
    state->executable_path = executable;

    // The parts that join the start later.
    if (hooks.attach_native_player) hooks.attach_native_player(state);
    if (hooks.start_crash_report) hooks.start_crash_report(state);
    if (hooks.restore_main_window) hooks.restore_main_window(state);
    if (hooks.start_scheduler) hooks.start_scheduler(state);
    return state;
}

}  // namespace orvane
