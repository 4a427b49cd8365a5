/*
 * Builds a full application state in its own folder for tests: a database, settings with an
 * in-memory credential store, a playback beat and an event hub. Every event published on the hub
 * is copied, under a mutex, into a list that tests can read or clear. The helpers seed playlist
 * rows directly and run SQL against the same locked connection the application uses. The query
 * helpers render NULL as "∅" so tests can tell it apart from an empty string.
 */
#include "fakes/test_app.h"

#include <unistd.h>

#include <stdexcept>

#include "core/clock.h"
#include "core/db.h"
#include "core/events.h"
#include "core/pacing.h"
#include "settings/credential_store.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane::fake {

TestApp::TestApp() {
    state_ = std::make_shared<AppState>();
    state_->data_dir = dir_;
    state_->db = open_database(dir_ / "korvalink.sqlite");
    state_->settings = std::make_shared<SettingsStore>(dir_ / "settings.json", default_settings(),
                                                       make_memory_credential_store());
    state_->playback = std::make_shared<PlaybackBeat>();
    state_->events = std::make_shared<EventHub>();
    // The subscriber may be called from worker threads, hence the lock. It captures this, so
    // events stop being recorded only once state_ and its hub are gone.
    state_->events->subscribe([this](const std::string& name, const Json& payload) {
        std::lock_guard lock(mutex_);
        events_.emplace_back(name, payload);
    });
}

TestApp::~TestApp() {
    state_.reset();  // the database closes before its folder goes
}

std::string TestApp::default_prefs_json() {
    return R"({"xtreamLiveFormat":"auto","hiddenLiveGroups":[],"hiddenMovieCategories":[],)"
           R"("hiddenSeriesCategories":[],"liveCategoryOrder":[],"favoriteOrder":[],"epgFuzzyMatching":true,)"
           R"("providerEpgEnabled":true,"catchupMode":"auto","maxConnections":null,"httpReferer":null,)"
           R"("httpOrigin":null,"liveEnabled":true,"moviesEnabled":true,"seriesEnabled":true,"xtreamApi":null})";
}

void TestApp::add_playlist(const std::string& id, const std::string& kind,
                           const std::optional<std::string>& server_url, const std::optional<std::string>& username,
                           const std::optional<std::string>& password, const std::string& prefs_json,
                           const std::optional<std::string>& epg_url, const std::optional<std::string>& m3u_url) {
    auto conn = state_->db->lock();
    auto stmt = conn->prepare(
        "INSERT INTO playlists(id, name, kind, server_url, username, password, m3u_url, epg_url, added_at, "
        "sort_order, prefs_json) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,0,?10)");
    // Each playlist is named "Liste " followed by its id and gets sort order 0, with the current
    // time as its added time. An empty optional is passed to bind as-is.
    stmt.bind(1, id).bind(2, "Liste " + id).bind(3, kind).bind(4, server_url).bind(5, username).bind(6, password);
    stmt.bind(7, m3u_url).bind(8, epg_url).bind(9, now_unix()).bind(10, prefs_json);
    stmt.run();
}

std::int64_t TestApp::count(const std::string& sql) {
    auto conn = state_->db->lock();
    auto stmt = conn->prepare(sql);
    // A query that returns no row throws, naming the SQL, instead of reading a column that does
    // not exist.
    if (!stmt.step()) throw std::runtime_error("no row: " + sql);
    return stmt.int64(0);
}

std::string TestApp::text(const std::string& sql) {
    auto conn = state_->db->lock();
    auto stmt = conn->prepare(sql);
    if (!stmt.step()) throw std::runtime_error("no row: " + sql);
    // A NULL value comes back as "∅" rather than an empty string.
    return stmt.is_null(0) ? "∅" : stmt.text(0);
}

std::vector<std::string> TestApp::rows(const std::string& sql) {
    auto conn = state_->db->lock();
    auto stmt = conn->prepare(sql);
    std::vector<std::string> out;
    while (stmt.step()) {
        std::string row;
        for (int i = 0; i < stmt.column_count(); ++i) {
            // Columns are joined with "|", so a row of 1, NULL and "a" reads "1|∅|a".
            if (i) row += "|";
            row += stmt.is_null(i) ? "∅" : stmt.text(i);
        }
        out.push_back(row);
    }
    return out;
}

void TestApp::exec(const std::string& sql) {
    auto conn = state_->db->lock();
    conn->exec(sql);
}

std::vector<std::pair<std::string, Json>> TestApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Json> TestApp::progress_events() const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    // Keeps only the payloads, in the order they arrived.
    for (const auto& [name, payload] : events_)
        if (name == "playlist:progress") out.push_back(payload);
    return out;
}

void TestApp::clear_events() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace orvane::fake
