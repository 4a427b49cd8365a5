/*
 * Tests the start-up steps, each inside a StartupScratch folder: copying a legacy data folder into
 * the new one, choosing the tools folder and the ffmpeg and mpv paths, finding the resource and
 * data folders, and a whole setup_app run. LegacyCopy and SetupApp keep the scratch root and the
 * folders under it as fields, so every test gets fresh ones. ToolsFolder is driven by ToolsCase
 * rows whose paths use "@" for the scratch root. The SetupApp tests check hook order, file modes,
 * log lines, schema version and how a failed start is recorded.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/app_state.h"
#include "core/crash.h"
#include "core/error.h"
#include "core/log.h"
#include "app/setup.h"
#include "support/setup_support.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::StartupScratch;
using testing::read_file;
using testing::read_lines;
using testing::write_file;
using testing::write_program;

// ---- Legacy copy ----

class LegacyCopy : public ::testing::Test {
protected:
    StartupScratch root;
    // copy_legacy_data is given only the data folder and finds the legacy folder beside it, so
    // both folders must sit directly under the same scratch root.
    fs::path data = root / std::string(kAppIdentifier);
    fs::path legacy = root / kLegacyFolderName;

    // Fills the legacy folder with every kind of item the copy handles: the database with its -wal
    // and -shm journal files, the settings file and an m3u subfolder.
    void fill_legacy() {
        write_file(legacy / "korvalink.sqlite", "old db");
        write_file(legacy / "korvalink.sqlite-wal", "old wal");
        write_file(legacy / "korvalink.sqlite-shm", "old shm");
        write_file(legacy / "settings.json", "{\"theme\":\"light\"}");
        write_file(legacy / "m3u" / "list.m3u", "#EXTM3U\n");
    }
};

// The data folder exists but holds no database, so everything is copied, each file with mode 0600.
// The legacy files are still readable afterwards, which shows a copy rather than a move.
TEST_F(LegacyCopy, CopiesEverythingWhenTheDatabaseIsMissingAndLeavesTheOldFolderAlone) {
    fill_legacy();
    fs::create_directories(data);
    copy_legacy_data(data);

    for (const char* name : {"korvalink.sqlite", "korvalink.sqlite-wal", "korvalink.sqlite-shm", "settings.json"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(data / name), read_file(legacy / name));
        EXPECT_EQ(testing::mode_of(data / name), 0600u);
    }
    EXPECT_EQ(read_file(data / "m3u" / "list.m3u"), "#EXTM3U\n");
    // Nothing moved away from the legacy folder.
    EXPECT_EQ(read_file(legacy / "korvalink.sqlite"), "old db");
    EXPECT_EQ(read_file(legacy / "m3u" / "list.m3u"), "#EXTM3U\n");
}

// Only the database decides: once korvalink.sqlite exists, settings.json and m3u are not copied
// even though the legacy folder has them.
TEST_F(LegacyCopy, ExistingDatabaseMeansTheLegacyFolderIsNotLookedAt) {
    fill_legacy();
    write_file(data / "korvalink.sqlite", "current db");
    copy_legacy_data(data);
    EXPECT_EQ(read_file(data / "korvalink.sqlite"), "current db");
    EXPECT_FALSE(fs::exists(data / "settings.json"));
    EXPECT_FALSE(fs::exists(data / "m3u"));
}

// Without a legacy database, settings and m3u are not taken either and the data folder stays
// empty.
TEST_F(LegacyCopy, LegacyFolderWithoutADatabaseCopiesNothing) {
    write_file(legacy / "settings.json", "{}");
    write_file(legacy / "m3u" / "list.m3u", "#EXTM3U\n");
    fs::create_directories(data);
    copy_legacy_data(data);
    EXPECT_TRUE(fs::is_empty(data));
}

// Missing journal files are skipped without error, and the m3u folder is still created in the data
// folder even though the legacy folder has none.
TEST_F(LegacyCopy, MissingPiecesAreSkippedAndTheRestCopied) {
    write_file(legacy / "korvalink.sqlite", "old db");  // no journal files, no settings, no m3u folder
    fs::create_directories(data);
    copy_legacy_data(data);
    EXPECT_EQ(read_file(data / "korvalink.sqlite"), "old db");
    EXPECT_FALSE(fs::exists(data / "korvalink.sqlite-wal"));
    EXPECT_TRUE(fs::is_directory(data / "m3u"));
}

// ---- Tools folder ----

struct ToolsCase {
    // Used by the parameter-name generator at the end of INSTANTIATE_TEST_SUITE_P, so it must be a
    // valid test name.
    const char* name;
    std::vector<std::string> programs;  // files made executable, relative to the scratch root
    std::string search_path;            // ":"-separated, "@" stands for the scratch root
    // The expected results; like search_path, these use "@" for the scratch root.
    const char* bin_dir;
    const char* ffmpeg;
    const char* mpv;
};

class ToolsFolder : public ::testing::TestWithParam<ToolsCase> {};

TEST_P(ToolsFolder, PicksTheFirstAbsoluteCandidate) {
    const ToolsCase& c = GetParam();
    StartupScratch root;
    fs::create_directories(root / "app/bin");
    fs::create_directories(root / "app/share/orvane-player");
    for (const auto& p : c.programs) write_program(root / p);
    // Replaces every "@" with the scratch root's path, so the cases can be written without knowing
    // where the scratch folder is.
    auto at = [&](std::string text) {
        for (std::size_t pos; (pos = text.find('@')) != std::string::npos;) text.replace(pos, 1, root.path().string());
        return text;
    };
    // Run from a folder that holds decoys: the current folder never counts.
    write_program(root / "cwd/mpv");
    // These decoys would be found if a relative search entry such as "." or "bin" were resolved
    // against the current folder.
    write_program(root / "cwd/bin/mpv");
    fs::path old_cwd = fs::current_path();
    // The current folder is set process-wide; it is restored right after pick_tools, before the
    // expectations run.
    fs::current_path(root / "cwd");

    fs::path exe = root / "app/bin/orvane-player";
    // resource_dir_for gives app/share/orvane-player here, because that folder was created above.
    ToolPaths tools = pick_tools(resource_dir_for(exe), exe, at(c.search_path));
    fs::current_path(old_cwd);

    EXPECT_EQ(tools.bin_dir, fs::path(at(c.bin_dir)));
    EXPECT_EQ(tools.ffmpeg, fs::path(at(c.ffmpeg)));
    EXPECT_EQ(tools.mpv, fs::path(at(c.mpv)));
    EXPECT_TRUE(tools.bin_dir.is_absolute());
}

// The cases expect this order for the tools folder: the resource folder's bin, then the executable
// folder's bin, then the executable folder itself. Each tool comes from that folder if it is
// there, else from an absolute search entry holding it, else it is named in the chosen folder
// anyway. In bundled_before_search_path, mpv comes from the bundle while ffmpeg comes from sys.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolsFolder,
    ::testing::Values(
        ToolsCase{"nothing_anywhere", {}, "", "@/app/bin", "@/app/bin/ffmpeg", "@/app/bin/mpv"},
        ToolsCase{"resource_bin",
                  {"app/share/orvane-player/bin/mpv", "app/share/orvane-player/bin/ffmpeg"},
                  "",
                  "@/app/share/orvane-player/bin",
                  "@/app/share/orvane-player/bin/ffmpeg",
                  "@/app/share/orvane-player/bin/mpv"},
        ToolsCase{"exe_bin", {"app/bin/bin/mpv"}, "", "@/app/bin/bin", "@/app/bin/bin/ffmpeg", "@/app/bin/bin/mpv"},
        ToolsCase{"beside_the_exe", {"app/bin/mpv", "app/bin/ffmpeg"}, "", "@/app/bin", "@/app/bin/ffmpeg",
                  "@/app/bin/mpv"},
        ToolsCase{"search_path",
                  {"sys/mpv", "sys/ffmpeg"},
                  "@/empty:@/sys",
                  "@/app/bin",
                  "@/sys/ffmpeg",
                  "@/sys/mpv"},
        ToolsCase{"relative_search_entries_ignored", {}, ".:bin::", "@/app/bin", "@/app/bin/ffmpeg", "@/app/bin/mpv"},
        ToolsCase{"bundled_before_search_path",
                  {"app/share/orvane-player/bin/mpv", "sys/mpv", "sys/ffmpeg"},
                  "@/sys",
                  "@/app/share/orvane-player/bin",
                  "@/sys/ffmpeg",
                  "@/app/share/orvane-player/bin/mpv"}),
    [](const auto& info) { return std::string(info.param.name); });

// app/bin/mpv is a plain file, so neither the bin candidate nor the absolute search entry app/bin
// accepts it, and everything falls back to the executable's own folder.
TEST(ToolsFolder, NonExecutableFileDoesNotCount) {
    StartupScratch root;
    write_file(root / "app/bin/mpv", "not a program");
    fs::path exe = root / "app/orvane-player";
    ToolPaths tools = pick_tools(root / "app", exe, (root / "app/bin").string());
    EXPECT_EQ(tools.bin_dir, root / "app");
    EXPECT_EQ(tools.mpv, root / "app/mpv");
}

// For usr/bin/orvane-player, usr/share/orvane-player is used only once it exists; before that, the
// executable's folder is used.
TEST(ResourceFolder, SharedFolderBesideTheInstallElseTheExecutableFolder) {
    StartupScratch root;
    fs::create_directories(root / "usr/bin");
    EXPECT_EQ(resource_dir_for(root / "usr/bin/orvane-player"), root / "usr/bin");
    fs::create_directories(root / "usr/share/orvane-player");
    EXPECT_EQ(resource_dir_for(root / "usr/bin/orvane-player"), root / "usr/share/orvane-player");
}

// ---- Data folder ----

TEST(DataFolder, FollowsTheXdgDataHomeElseTheHomeFolder) {
    {
        // An absolute XDG_DATA_HOME is used as the base, with the app identifier appended.
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(default_data_dir(), fs::path("/srv/data/com.tarnovelt.orvaneplayer"));
    }
    {
        // A relative value is not a base folder.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(default_data_dir(), fs::path("/home/someone/.local/share/com.tarnovelt.orvaneplayer"));
    }
    {
        // An unset XDG_DATA_HOME falls back to HOME/.local/share, as the relative value above
        // does.
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(default_data_dir(), fs::path("/home/someone/.local/share/com.tarnovelt.orvaneplayer"));
    }
}

// ---- The whole set-up ----

int user_version(const fs::path& file) {
    sqlite3* db = nullptr;
    int version = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return version;
}

class SetupApp : public ::testing::Test {
protected:
    // Closes the process-wide log before and after each test, so a log opened by one test's setup
    // is not still open in the next.
    void SetUp() override { log::close_log(); }
    void TearDown() override { log::close_log(); }

    // An empty search path and an executable under app/bin make the tools resolve to app/bin. The
    // credentials are kept in memory only.
    std::shared_ptr<AppState> run_setup(const SetupHooks& hooks = {}) {
        SetupOptions options;
        options.data_dir = data;
        options.executable_path = root / "app/bin/orvane-player";
        options.search_path = "";
        options.credentials = make_memory_credential_store();
        options.workers = 2;
        return setup_app(options, hooks);
    }

    StartupScratch root;
    // Keeping data under root/share lets the legacy test place kLegacyFolderName beside it.
    fs::path data = root / "share" / std::string(kAppIdentifier);
};

// The hooks record their order: native player, crash report, window, then scheduler. The scheduler
// runs last and already sees db, settings, events, runtime and playback.
TEST_F(SetupApp, FreshStartBuildsEverythingInAPrivateDataFolder) {
    std::vector<std::string> order;
    SetupHooks hooks;
    hooks.attach_native_player = [&](const std::shared_ptr<AppState>&) { order.push_back("native"); };
    hooks.start_crash_report = [&](const std::shared_ptr<AppState>&) { order.push_back("crash report"); };
    hooks.restore_main_window = [&](const std::shared_ptr<AppState>&) { order.push_back("window"); };
    hooks.start_scheduler = [&](const std::shared_ptr<AppState>& s) {
        order.push_back("scheduler");
        EXPECT_TRUE(s->db && s->settings && s->events && s->runtime && s->playback);
    };
    auto state = run_setup(hooks);

    EXPECT_EQ(order, (std::vector<std::string>{"native", "crash report", "window", "scheduler"}));
    EXPECT_EQ(testing::mode_of(data), 0700u);
    EXPECT_EQ(state->data_dir, data);
    EXPECT_EQ(state->bin_dir, root / "app/bin");
    EXPECT_EQ(state->mpv_path, root / "app/bin/mpv");
    EXPECT_EQ(state->ffmpeg_path, root / "app/bin/ffmpeg");
    // A fresh database is migrated to schema version 5. The first two log lines name the data
    // folder and then the bin folder.
    EXPECT_EQ(user_version(data / "korvalink.sqlite"), 5);
    EXPECT_EQ(testing::mode_of(data / "korvalink.log"), 0600u);

    auto lines = read_lines(data / "korvalink.log");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" INFO  korvalink_lib] Orvane Player starting; data dir " + data.string()),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" INFO  korvalink_lib] bin dir " + (root / "app/bin").string()), std::string::npos)
        << lines[1];
}

// With umask 022, new files would be 0644 and folders 0755, so the 0600 and 0700 checks show that
// the modes are set explicitly. Taking the instance lock, updating settings, writing a crash text
// and writing to the database create every file named below.
TEST_F(SetupApp, EverythingWrittenInTheDataFolderIsPrivateWhateverTheUmask) {
    const ::mode_t old_mask = ::umask(022);
    ASSERT_TRUE(hold_instance_lock(data));
    auto state = run_setup();
    state->settings->update([](Settings& s) { s.theme = "light"; });
    write_pending_crash(data / "pending-crash.txt", "boom", "here");
    state->db->lock()->exec("CREATE TABLE scratch(x); INSERT INTO scratch VALUES(1)");
    ::umask(old_mask);

    std::vector<std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root / "share"); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        seen.push_back(fs::relative(p, data).string());
        // Symlinks are skipped because their own mode is not meaningful here.
        if (it->is_symlink()) continue;
        EXPECT_EQ(testing::mode_of(p), it->is_directory() ? 0700u : 0600u) << p;
    }
    for (const char* name : {"instance.lock", "korvalink.sqlite", "korvalink.log", "settings.json", "pending-crash.txt"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
    EXPECT_EQ(testing::mode_of(root / "share"), 0700u);
}

// Unparseable settings give the defaults, with "main" as the current profile, and the bad file is
// left byte for byte as it was.
TEST_F(SetupApp, InvalidSettingsFileGivesTheDefaultsAndStaysUntouched) {
    write_file(data / "settings.json", "{ this is not json");
    auto state = run_setup();
    Settings live = settings_snapshot(*state->settings);
    Settings defaults = default_settings();
    EXPECT_EQ(live.theme, defaults.theme);
    EXPECT_EQ(live.user_agent, defaults.user_agent);
    ASSERT_FALSE(live.profiles.list.empty());
    EXPECT_EQ(live.profiles.current, "main");
    EXPECT_EQ(read_file(data / "settings.json"), "{ this is not json");
}

// The theme "light" proves the legacy settings were copied before being read. Version 5 shows the
// copied database was migrated, and the legacy database is left in place.
TEST_F(SetupApp, LegacyDataIsCopiedBeforeTheSettingsAreRead) {
    fs::path legacy = root / "share" / kLegacyFolderName;
    // An older run's database (empty, as a first start leaves it) and its settings.
    fs::create_directories(legacy);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((legacy / "korvalink.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_close(db);
    write_file(legacy / "settings.json", R"({"theme": "light"})");
    auto state = run_setup();
    EXPECT_EQ(settings_snapshot(*state->settings).theme, "light");
    EXPECT_EQ(user_version(data / "korvalink.sqlite"), 5);
    EXPECT_TRUE(fs::exists(legacy / "korvalink.sqlite"));
}

// A folder at the database path makes the open fail. The error starts with "open database: ", and
// pending-crash.txt holds that same message as its first line, followed by a setup.cpp location.
TEST_F(SetupApp, DatabaseFailureStopsTheStartAndLeavesTheCrashText) {
    fs::create_directories(data / "korvalink.sqlite");  // a folder where the file should be
    try {
        run_setup();
        FAIL() << "setup_app succeeded";
    } catch (const Error& e) {
        std::string what = e.what();
        EXPECT_EQ(what.rfind("open database: ", 0), 0u) << what;
        std::string crash = read_file(data / "pending-crash.txt");
        EXPECT_EQ(crash.substr(0, crash.find('\n')), what);
        EXPECT_NE(crash.find("setup.cpp:"), std::string::npos) << crash;
    }
}

// A log path that cannot be opened does not stop the start: the database is still there and the
// log tail is empty.
TEST_F(SetupApp, UnwritableLogStillStarts) {
    fs::create_directories(data / "korvalink.log");  // cannot be opened as a file
    auto state = run_setup();
    EXPECT_TRUE(state->db);
    EXPECT_TRUE(log::tail(5).empty());
}

}  // namespace
}  // namespace orvane
