#pragma once
// Helpers for the settings and profile tests: a scratch folder, an
// application state on a real settings file (and, when asked, a real
// database), the real command table, and a clock the test moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/db.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"
#include "support/scratch_dir.h"

namespace orvane::testing {

using TempFolder = test::ScratchDir;

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// The wall clock, held where the test puts it.
class FixedClock {
public:
    explicit FixedClock(std::int64_t start) : now_(std::make_shared<std::atomic<std::int64_t>>(start)) {
        set_unix_clock_for_tests([now = now_] { return now->load(); });
    }
    ~FixedClock() { set_unix_clock_for_tests(nullptr); }
    void set(std::int64_t t) { now_->store(t); }
    void advance(std::int64_t secs) { now_->fetch_add(secs); }
    std::int64_t now() const { return now_->load(); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> now_;
};

// One application state over a data folder: the settings store on
// settings.json (memory credentials unless given), optionally the database,
// and a dispatcher with the program's command table.
class SettingsHarness {
public:
    explicit SettingsHarness(Settings initial = default_settings(), bool with_db = false,
                             std::shared_ptr<CredentialStore> credentials = make_memory_credential_store()) {
        state = std::make_shared<AppState>();
        state->data_dir = folder.path();
        state->settings =
            std::make_shared<SettingsStore>(folder / "settings.json", std::move(initial), std::move(credentials));
        if (with_db) state->db = open_database(folder / "korvalink.sqlite");
        register_commands(registry);
        dispatcher = std::make_unique<CommandDispatcher>(registry, state);
    }

    // The reply of a command that must succeed.
    Json ok(const std::string& name, const Json& args = Json::object()) {
        auto [success, value] = dispatcher->call(name, args);
        EXPECT_TRUE(success) << name << " failed: " << value.dump();
        return value;
    }

    // The error text of a command that must fail.
    std::string fails(const std::string& name, const Json& args = Json::object()) {
        auto [success, value] = dispatcher->call(name, args);
        EXPECT_FALSE(success) << name << " answered " << value.dump();
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    Settings snapshot() const { return settings_snapshot(*state->settings); }
    Settings saved() const { return settings_from_json_text(read_text(folder / "settings.json")); }

    TempFolder folder;
    std::shared_ptr<AppState> state;
    CommandRegistry registry;
    std::unique_ptr<CommandDispatcher> dispatcher;
};

}  // namespace orvane::testing
