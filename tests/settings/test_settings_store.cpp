// The settings store and settings.json: loading, atomic saves, credentials
// kept out of the file, and the order of overlapping saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "profiles/profiles.h"
#include "settings_test_support.h"
#include "support/deep_json.h"

namespace orvane {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Expected result of every fallback load: the defaults passed through normalize_profiles. The
// first test shows this leaves exactly one profile, id "main", as the current one.
Settings defaults_with_main_profile() {
    Settings s = default_settings();
    normalize_profiles(s.profiles);
    return s;
}

// Captures the program's log in a file of the test's folder.
class LogCapture {
public:
    // The log file is opened on construction and closed on destruction, so the object's lifetime
    // bounds what is captured. text() rereads the file on each call and returns whatever was
    // logged up to that moment.
    explicit LogCapture(const std::filesystem::path& file) : file_(file) { log::open_log_file(file); }
    ~LogCapture() { log::close_log(); }
    std::string text() const { return read_text(file_); }

private:
    std::filesystem::path file_;
};

// Masking with 0777 keeps only the permission bits, so a regular file saved as rw for the owner
// compares equal to 0600 whatever its type bits. If stat fails, the zero-initialised st gives 0,
// which fails any mode check.
mode_t file_mode(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Loading alone must not create settings.json: the file appears only after a save.
TEST(SettingsStore, MissingFileGivesDefaultsAndWritesNothing) {
    TempFolder dir;
    auto credentials = make_memory_credential_store();
    Settings loaded = load_settings(dir.path(), *credentials);
    EXPECT_EQ(loaded, defaults_with_main_profile());
    ASSERT_EQ(loaded.profiles.list.size(), 1u);
    EXPECT_EQ(loaded.profiles.list[0], (Profile{"main", "", "user", std::nullopt, false, 0}));
    EXPECT_EQ(loaded.profiles.current, "main");
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));
}

TEST(SettingsStore, InvalidFileGivesDefaultsWithAWarningAndStaysUntouched) {
    // Each entry is rejected for a different reason: not JSON at all, null where text is expected,
    // a port above 65535 next to a password, a key given twice, and nesting that is too deep at
    // the top or inside proxy.
    const std::string bad_files[] = {
        "not json at all",
        R"({"theme": null})",
        R"({"proxy": {"port": 70000, "password": "hunter2"}})",
        R"({"theme": "dark", "theme": "dark"})",
        testing::deep_json_arrays(),
        R"({"theme": "dark", "proxy": )" + testing::deep_json_objects() + "}",
    };
    for (const std::string& text : bad_files) {
        SCOPED_TRACE(text.substr(0, 40));
        // A fresh folder and log for each case, so a warning left by one case cannot satisfy the
        // next.
        TempFolder dir;
        LogCapture log(dir / "test.log");
        write_text(dir / "settings.json", text);
        auto credentials = make_memory_credential_store();
        EXPECT_EQ(load_settings(dir.path(), *credentials), defaults_with_main_profile());
        // A rejected file must stay byte for byte as it was, so the user's text is not lost to the
        // defaults.
        EXPECT_EQ(read_text(dir / "settings.json"), text);
        std::string logged = log.text();
        EXPECT_NE(logged.find("settings.json is not valid"), std::string::npos) << logged;
        // Even when parsing fails, the proxy password from the rejected file must not reach the
        // log.
        EXPECT_EQ(logged.find("hunter2"), std::string::npos) << logged;
    }
}

TEST(SettingsStore, UnreadableFileGivesDefaultsWithAWarning) {
    TempFolder dir;
    LogCapture log(dir / "test.log");
    // A folder at the file's path exists but cannot be read as text, so this reaches the "could
    // not be read" warning rather than the missing-file path.
    std::filesystem::create_directory(dir / "settings.json");
    auto credentials = make_memory_credential_store();
    EXPECT_EQ(load_settings(dir.path(), *credentials), defaults_with_main_profile());
    EXPECT_NE(log.text().find("settings.json could not be read"), std::string::npos) << log.text();
}

TEST(SettingsStore, FirstSaveWritesTheWholeRecordAndDropsUnknownKeys) {
    TempFolder dir;
    write_text(dir / "settings.json", R"({"theme": "luna", "someday": [1, 2]})");
    auto credentials = make_memory_credential_store();
    // The unknown key survives loading only until the first save. The language comes from the
    // defaults ("fr", as checked next).
    SettingsStore store(dir / "settings.json", load_settings(dir.path(), *credentials), credentials);
    EXPECT_EQ(store.snapshot().theme, "luna");
    EXPECT_EQ(store.snapshot().language, "fr");

    // update returns the record it saved. The file must equal settings_to_file_text of that record
    // exactly, so the save rewrites the whole record instead of patching the old text.
    Settings saved = store.update([](Settings& s) { s.language = "en"; });
    std::string file = read_text(dir / "settings.json");
    EXPECT_EQ(file, settings_to_file_text(saved));
    EXPECT_EQ(file.find("someday"), std::string::npos);
    EXPECT_NE(file.find(R"("theme": "luna")"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));
    EXPECT_EQ(file_mode(dir / "settings.json"), 0600u);
}

TEST(SettingsStore, StaleTemporaryFileIsIgnoredAndReplaced) {
    TempFolder dir;
    write_text(dir / "settings.json", R"({"theme": "forest"})");
    // A leftover temporary file with other content and a looser 0644 mode. Loading must read only
    // settings.json, and the save must replace the leftover and end at 0600.
    write_text(dir / "settings.json.tmp", R"({"theme": "sunset"})");
    ::chmod((dir / "settings.json.tmp").c_str(), 0644);
    auto credentials = make_memory_credential_store();
    SettingsStore store(dir / "settings.json", load_settings(dir.path(), *credentials), credentials);
    EXPECT_EQ(store.snapshot().theme, "forest");
    store.update([](Settings& s) { s.onboarding_done = true; });
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));
    EXPECT_EQ(file_mode(dir / "settings.json"), 0600u);
    Settings back = settings_from_json_text(read_text(dir / "settings.json"));
    EXPECT_EQ(back.theme, "forest");
    EXPECT_TRUE(back.onboarding_done);
}

TEST(SettingsStore, SaveRecreatesARemovedDataFolder) {
    TempFolder dir;
    auto data = dir / "data";
    // The data folder does not exist yet; the first update creates it. After remove_all, the
    // second save recreates it and writes the whole record, so the earlier theme comes back along
    // with the new language.
    SettingsStore store(data / "settings.json", default_settings(), make_memory_credential_store());
    store.update([](Settings& s) { s.theme = "light"; });
    std::filesystem::remove_all(data);
    store.update([](Settings& s) { s.language = "es"; });
    Settings back = settings_from_json_text(read_text(data / "settings.json"));
    EXPECT_EQ(back.theme, "light");
    EXPECT_EQ(back.language, "es");
}

TEST(SettingsStore, FailedSaveReportsTheSystemErrorAndKeepsTheChangeInMemory) {
    TempFolder dir;
    // A regular file where a folder must be, so creating blocker/data fails with ENOTDIR. The
    // thrown Error's text is exactly the system's message for that code.
    write_text(dir / "blocker", "a file where a folder should be");
    SettingsStore store(dir / "blocker" / "data" / "settings.json", default_settings(), make_memory_credential_store());
    try {
        store.update([](Settings& s) { s.theme = "oled"; });
        ADD_FAILURE() << "save succeeded";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), std::strerror(ENOTDIR));
    }
    // The change stays in memory even though the save threw.
    EXPECT_EQ(store.snapshot().theme, "oled");

    // The file keeps the previous record when the rename cannot happen.
    TempFolder dir2;
    SettingsStore store2(dir2 / "settings.json", default_settings(), make_memory_credential_store());
    store2.update([](Settings& s) { s.theme = "luna"; });
    std::string before = read_text(dir2 / "settings.json");
    std::filesystem::create_directory(dir2 / "settings.json.tmp");  // the temporary file cannot be opened
    // The failed save leaves the previous file intact, while the snapshot already holds "forest".
    EXPECT_THROW(store2.update([](Settings& s) { s.theme = "forest"; }), Error);
    EXPECT_EQ(read_text(dir2 / "settings.json"), before);
    EXPECT_EQ(store2.snapshot().theme, "forest");
}

TEST(SettingsStore, CredentialsLiveInTheCredentialStoreNotInTheFile) {
    TempFolder dir;
    auto credentials = make_memory_credential_store();
    // Secrets written in the clear, under their camelCase file names.
    write_text(dir / "settings.json", R"({"proxy": {"password": "clear-pass"}, "metadata": {"tmdbApiKey": "k-123"}})");

    // Read in the clear, then moved out of the file by the next save.
    Settings loaded = load_settings(dir.path(), *credentials);
    EXPECT_EQ(loaded.proxy.password, "clear-pass");
    SettingsStore store(dir / "settings.json", loaded, credentials);
    // After this save, none of the three secrets may appear in the file. Each one is kept in the
    // credential store under a dotted name built from its section and file key, e.g.
    // "metadata.tmdbApiKey".
    store.update([](Settings& s) { s.metadata.trakt_access_token = "tok-9"; });
    std::string file = read_text(dir / "settings.json");
    for (const char* secret : {"clear-pass", "k-123", "tok-9"}) EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    EXPECT_EQ(credentials->read("proxy.password"), "clear-pass");
    EXPECT_EQ(credentials->read("metadata.tmdbApiKey"), "k-123");
    EXPECT_EQ(credentials->read("metadata.traktAccessToken"), "tok-9");

    // The next start reads them back from the credential store.
    Settings next = load_settings(dir.path(), *credentials);
    EXPECT_EQ(next.proxy.password, "clear-pass");
    EXPECT_EQ(next.metadata.tmdb_api_key, "k-123");
    EXPECT_EQ(next.metadata.trakt_access_token, "tok-9");

    // Unlinking removes the entry.
    store.update([](Settings& s) { s.metadata.trakt_access_token.reset(); });
    // Resetting the optional is saved as an absence: the entry reads empty, and a fresh load has
    // no token either.
    EXPECT_FALSE(credentials->read("metadata.traktAccessToken").has_value());
    EXPECT_FALSE(load_settings(dir.path(), *credentials).metadata.trakt_access_token.has_value());
}

TEST(SettingsStore, ChangesAndReplacementsNormaliseTheProfiles) {
    TempFolder dir;
    // default_settings is passed in without normalisation, yet the snapshot already starts with
    // "main", so the store normalises on construction too.
    SettingsStore store(dir / "settings.json", default_settings(), make_memory_credential_store());
    EXPECT_EQ(store.snapshot().profiles.list.at(0).id, "main");

    Settings replacement;
    // The second entry does not survive normalisation, and "gone" names no profile. The result
    // below is "main" inserted first, "p1" kept, and the current profile falling back to "main".
    replacement.profiles.list = {{"p1", "One", "cat", std::nullopt, false, 5}, {"Bad", "x", "y", std::nullopt, false, 0}};
    replacement.profiles.current = "gone";
    Settings stored = store.replace(replacement);
    ASSERT_EQ(stored.profiles.list.size(), 2u);
    EXPECT_EQ(stored.profiles.list[0].id, "main");
    EXPECT_EQ(stored.profiles.list[1].id, "p1");
    EXPECT_EQ(stored.profiles.current, "main");
    EXPECT_EQ(store.snapshot(), stored);
    // replace returns the normalised record, and that same record is both the snapshot and what is
    // on disk.
    EXPECT_EQ(settings_from_json_text(read_text(dir / "settings.json")), stored);

    // A copy of the store shares the same record.
    SettingsStore copy = store;
    // The theme change shows through the original store. The main profile's kids flag comes back
    // false, so normalisation during update overrides it.
    copy.update([](Settings& s) { s.profiles.list[0].kids = true; s.theme = "sunset"; });
    EXPECT_EQ(store.snapshot().theme, "sunset");
    EXPECT_FALSE(store.snapshot().profiles.list[0].kids);
}

// A credential store that holds the save writing the value "slow" until the
// test opens the gate.
class GatedCredentialStore : public CredentialStore {
public:
    // Reads and writes go to an in-memory store, so the test can check the value that won.
    std::optional<std::string> read(const std::string& name) override { return inner_->read(name); }
    // Only writing the value "slow" blocks. It sets held_, wakes the test thread, then waits for
    // open_. Every other write passes straight through.
    void write(const std::string& name, const std::optional<std::string>& value) override {
        if (value == "slow") {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            // The predicate wait copes with spurious wakeups, and with open() arriving before the
            // wait starts.
            changed_.wait(lock, [&] { return open_; });
        }
        inner_->write(name, value);
    }
    std::string_view kind() const override { return "memory"; }

    // One condition variable signals in both directions, hence notify_all on each change.
    void wait_until_held() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::shared_ptr<CredentialStore> inner_ = make_memory_credential_store();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
};

// Whatever ordering the store uses, the record from the later update must be the one left on disk
// and in the credential store once both threads end.
TEST(SettingsStore, ASlowSaveCannotOverwriteANewerOne) {
    TempFolder dir;
    auto credentials = std::make_shared<GatedCredentialStore>();
    SettingsStore store(dir / "settings.json", default_settings(), credentials);
    std::thread older([&] {
        store.update([](Settings& s) {
            s.theme = "older";
            s.proxy.password = "slow";
        });
    });
    // Waiting until the older save is stuck inside its credential write makes sure it really
    // started first. Without this, the newer one could simply run first and the test would pass
    // trivially.
    credentials->wait_until_held();
    std::thread newer([&] {
        store.update([](Settings& s) {
            s.theme = "newer";
            s.proxy.password = "fast";
        });
    });
    // Give the newer save time to reach the file if nothing held it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    credentials->open();
    older.join();
    newer.join();
    EXPECT_EQ(settings_from_json_text(read_text(dir / "settings.json")).theme, "newer");
    EXPECT_EQ(credentials->read("proxy.password"), "fast");
}

TEST(SettingsStore, ManyWritersLeaveTheNewestRecordOnDisk) {
    TempFolder dir;
    SettingsStore store(dir / "settings.json", default_settings(), make_memory_credential_store());
    std::vector<std::thread> writers;
    // 8 threads times 5 increments gives 40. Both memory and disk must reach 40, so no increment
    // is lost and the last save on disk is the newest.
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&store] {
            for (int i = 0; i < 5; ++i) store.update([](Settings& s) { ++s.terms_accepted; });
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(store.snapshot().terms_accepted, 40);
    EXPECT_EQ(settings_from_json_text(read_text(dir / "settings.json")).terms_accepted, 40);
}

}  // namespace
}  // namespace orvane
