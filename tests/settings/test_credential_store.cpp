// The credential store against the desktop's Secret Service (a real
// gnome-keyring inside tests/with-desktop-session.sh), or the memory store
// where no Secret Service is reachable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/log.h"
#include "settings_test_support.h"

namespace orvane {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// A service name of this test run, so parallel tests never share entries.
std::string unique_service(const char* what) {
    // Appending the process id keeps test processes running at the same time apart, while every
    // store opened with the same word inside one process reaches the same entries. For example,
    // "roundtrip" in process 4711 gives "orvane-test-roundtrip-4711".
    return std::string("orvane-test-") + what + "-" + std::to_string(::getpid());
}

// Sets or clears environment variables for the life of the guard.
class EnvGuard {
public:
    // The current value is recorded before any change so the destructor can bring it back. A null
    // value removes the variable rather than setting it to empty text.
    void set(const char* name, const char* value) {
        remember(name);
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Puts back the text recorded for each variable, or removes the variable when nothing was
    // recorded for it.
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    void remember(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // Each entry pairs a variable name with its earlier value. std::nullopt marks a variable that
    // was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs against whichever store open_system_credential_store returns, so every check before the
// "secret" branch must hold for the memory store too. The printed kind shows in the output which
// store was covered.
TEST(CredentialStore, StoresReplacesAndRemovesEntries) {
    auto store = open_system_credential_store(unique_service("roundtrip"));
    std::cout << "credential store in use: " << store->kind() << "\n";
    EXPECT_FALSE(store->read("proxy.password").has_value());
    // The value holds a space, an at sign and a non-ASCII letter, so reading it back checks that
    // the text returns byte for byte.
    store->write("proxy.password", "p@ss wörd");
    store->write("metadata.tmdbApiKey", "key-1");
    EXPECT_EQ(store->read("proxy.password"), "p@ss wörd");
    // Writing to a key that already has a value replaces that value.
    store->write("proxy.password", "second");
    EXPECT_EQ(store->read("proxy.password"), "second");
    // Writing std::nullopt removes the entry. The checks that follow show that removing one key
    // leaves the other in place.
    store->write("proxy.password", std::nullopt);
    EXPECT_FALSE(store->read("proxy.password").has_value());
    EXPECT_EQ(store->read("metadata.tmdbApiKey"), "key-1");
    // Removing what is not there is no error.
    store->write("proxy.password", std::nullopt);

    // A memory store starts empty each time it is opened, so only the Secret Service can show
    // entries surviving from one store object to the next.
    if (store->kind() == "secret") {
        // Entries outlive the store object and stay within their service.
        EXPECT_EQ(open_system_credential_store(unique_service("roundtrip"))->read("metadata.tmdbApiKey"), "key-1");
        EXPECT_FALSE(open_system_credential_store(unique_service("other"))->read("metadata.tmdbApiKey").has_value());
    }
    // Removes the last entry so this run leaves nothing behind in the keyring.
    store->write("metadata.tmdbApiKey", std::nullopt);
}

// The settings store must keep secrets out of settings.json and put them in the credential store.
// load_settings must then fill them back in from that store.
TEST(CredentialStore, SettingsCredentialsComeBackAtTheNextStart) {
    TempFolder dir;
    const std::string service = unique_service("settings");
    {
        auto credentials = open_system_credential_store(service);
        // The store starts from what load_settings returns, as it would at a real start. The
        // credential object is shared with the test so the test can read what the store wrote.
        SettingsStore store(dir / "settings.json", load_settings(dir.path(), *credentials), credentials);
        store.update([](Settings& s) {
            s.proxy.password = "proxy-pw";
            s.metadata.trakt_refresh_token = "refresh-tok";
        });
        std::string file = read_text(dir / "settings.json");
        EXPECT_EQ(file.find("proxy-pw"), std::string::npos);
        EXPECT_EQ(file.find("refresh-tok"), std::string::npos);
        // With the Secret Service, a new store object on the same service stands in for the next
        // start. With the memory store, only the same object still holds the values, so only that
        // one is reread.
        if (credentials->kind() == "secret") {
            Settings next = load_settings(dir.path(), *open_system_credential_store(service));
            EXPECT_EQ(next.proxy.password, "proxy-pw");
            EXPECT_EQ(next.metadata.trakt_refresh_token, "refresh-tok");
        } else {
            EXPECT_EQ(load_settings(dir.path(), *credentials).proxy.password, "proxy-pw");
        }
        // Clearing the fields through update must also remove the stored entries, which the load
        // after the block checks.
        store.update([](Settings& s) {
            s.proxy.password.reset();
            s.metadata.trakt_refresh_token.reset();
        });
    }
    // This load runs after the first credential object is gone, so with the Secret Service it
    // shows that the removal reached the keyring.
    Settings cleared = load_settings(dir.path(), *open_system_credential_store(service));
    EXPECT_FALSE(cleared.proxy.password.has_value());
}

// Hides the session bus so opening the system store has to fall back to memory. It then checks
// that this fallback neither reads nor deletes the keyring entry stored beforehand.
TEST(CredentialStore, WithoutASessionBusSecretsStayInMemoryAndStoredOnesSurvive) {
    TempFolder dir;
    const std::string service = unique_service("fallback");
    auto real = open_system_credential_store(service);
    // Seeds a real keyring entry that the run without a bus must leave in place.
    if (real->kind() == "secret") real->write("proxy.password", "kept");

    // The fallback reports through the log, so the log goes to a file that the test reads after
    // closing it.
    log::open_log_file(dir / "test.log");
    {
        EnvGuard env;
        // Removing the bus address and pointing the runtime directory at the empty scratch folder
        // leaves no session bus to find. EnvGuard restores both variables when the block ends.
        env.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
        env.set("XDG_RUNTIME_DIR", dir.path().c_str());
        auto fallback = open_system_credential_store(service);
        EXPECT_EQ(fallback->kind(), "memory");
        EXPECT_FALSE(fallback->read("proxy.password").has_value());

        // A save through it neither fails nor removes what the keyring holds.
        SettingsStore store(dir / "settings.json", load_settings(dir.path(), *fallback), fallback);
        // The key lands only in the memory store. Because it is a secret, it stays out of the file
        // as well.
        store.update([](Settings& s) { s.metadata.tmdb_api_key = "run-only"; });
        EXPECT_EQ(fallback->read("metadata.tmdbApiKey"), "run-only");
        EXPECT_EQ(read_text(dir / "settings.json").find("run-only"), std::string::npos);
        // A second open under the same conditions must not log the warning again, which the count
        // below checks.
        open_system_credential_store(service);
    }
    log::close_log();

    // Counts every occurrence of the warning, resuming each search one character past the previous
    // hit.
    std::string logged = read_text(dir / "test.log");
    std::size_t warnings = 0;
    for (std::size_t at = logged.find("no Secret Service available"); at != std::string::npos;
         at = logged.find("no Secret Service available", at + 1))
        ++warnings;
    // Once per run: exactly once when this test runs alone in its process.
    EXPECT_LE(warnings, 1u) << logged;
    // Without a reachable keyring, the warning was already given at the open above, before the log
    // file existed, so this log may hold none. An exact count of one is therefore only required
    // when this test runs alone and the keyring is reachable.
    std::string alone = "CredentialStore.WithoutASessionBusSecretsStayInMemoryAndStoredOnesSurvive";
    if (::testing::GTEST_FLAG(filter) == alone && real->kind() == "secret") {
        EXPECT_EQ(warnings, 1u) << logged;
    }

    // Back in the real environment, the seeded entry must still be there. It is removed
    // afterwards.
    if (real->kind() == "secret") {
        EXPECT_EQ(open_system_credential_store(service)->read("proxy.password"), "kept");
        real->write("proxy.password", std::nullopt);
    }
}

}  // namespace
}  // namespace orvane
