#pragma once
// A real application state for tests: a fresh database file in a scratch
// folder, the real HTTP client, an event hub whose events are recorded, a
// playback beat and a settings store with in-memory credentials.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/json.h"
#include "support/scratch_dir.h"

namespace orvane::fake {

class TestApp {
public:
    TestApp();
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    AppState& state() { return *state_; }
    std::shared_ptr<AppState> shared_state() { return state_; }
    const std::filesystem::path& dir() const { return dir_; }

    // Inserts a playlist row; prefs_json defaults to every section on.
    void add_playlist(const std::string& id, const std::string& kind, const std::optional<std::string>& server_url,
                      const std::optional<std::string>& username, const std::optional<std::string>& password,
                      const std::string& prefs_json = default_prefs_json(),
                      const std::optional<std::string>& epg_url = std::nullopt,
                      const std::optional<std::string>& m3u_url = std::nullopt);
    static std::string default_prefs_json();

    // Query helpers over the app's own connection.
    std::int64_t count(const std::string& sql);
    std::string text(const std::string& sql);                 // first column of the first row; "∅" for NULL
    std::vector<std::string> rows(const std::string& sql);    // columns joined by "|", NULL as "∅"
    void exec(const std::string& sql);

    // Events recorded from the hub, in emission order.
    std::vector<std::pair<std::string, Json>> events() const;
    std::vector<Json> progress_events() const;  // payloads of "playlist:progress"
    void clear_events();

private:
    test::ScratchDir scratch_{"app"};
    std::filesystem::path dir_ = scratch_.path();
    std::shared_ptr<AppState> state_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace orvane::fake
