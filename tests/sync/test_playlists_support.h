/*
 * A harness for driving playlist commands through a real command registry and dispatcher over a
 * test app state that has a background runtime attached. Tests call commands through call, ok or
 * error, then poll until background imports finish. An import counts as running while its playlist
 * id is in the refreshing set of the jobs state. It counts as finished once a done progress event
 * has arrived and the id has left that set. The destructor waits for that same idle state before
 * it tears the dispatcher and runtime down.
 */
#pragma once
// The playlist commands driven through the real dispatcher, on a real
// database, with a runtime for the background imports.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "fakes/fake_xtream.h"
#include "fakes/test_app.h"
#include "jobs/jobs_state.h"

namespace orvane::testing {

class CommandApp {
public:
    CommandApp() {
        // The runtime is installed on the state before the registry and dispatcher are built, so
        // any command the dispatcher later runs finds it in place.
        app.state().runtime = std::make_shared<Runtime>(4, 2);
        register_commands(registry);
        dispatcher = std::make_unique<CommandDispatcher>(registry, app.shared_state());
    }
    ~CommandApp() {
        // The wait's result is ignored, so a stuck import does not fail teardown. The dispatcher
        // is still dropped before the runtime is shut down.
        wait_until([&] { return idle(); }, std::chrono::seconds(20));
        dispatcher.reset();
        app.state().runtime->shutdown();
    }

    std::pair<bool, Json> call(const std::string& name, const Json& args = Json::object()) {
        return dispatcher->call(name, args);
    }
    Json ok(const std::string& name, const Json& args = Json::object()) {
        auto [good, value] = call(name, args);
        // This is an EXPECT and not an ASSERT, so the failure is recorded but the value still
        // comes back and the test goes on.
        EXPECT_TRUE(good) << name << ": " << value.dump();
        return value;
    }
    std::string error(const std::string& name, const Json& args = Json::object()) {
        auto [good, value] = call(name, args);
        EXPECT_FALSE(good) << name << " answered " << value.dump();
        // Non-string error payloads come back as their JSON text, so callers can always compare a
        // string.
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    // No import of a stored playlist holds its guard any more.
    bool idle() {
        // Only ids still present in the playlists table are checked, so a guard held for a deleted
        // playlist does not keep this from being idle.
        for (const std::string& id : app.rows("SELECT id FROM playlists"))
            if (jobs_state(app.state()).refreshing.contains(id)) return false;
        return true;
    }

    static bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is polled every 5 ms until the deadline. It is checked once more after the
        // deadline, so a condition met at the last moment still counts; otherwise the result is
        // false.
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // True once the playlist's import has ended ("done" or "error") and its guard is gone.
    bool wait_import(const std::string& id, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return wait_until(
            [&] {
                // The first done event for this id that is not a "waiting" stage decides the
                // result. If the guard is still held, this poll returns false and a later poll
                // tries again.
                for (const Json& e : app.progress_events())
                    if (e["playlistId"] == id && e["done"] == true && e["stage"] != "waiting")
                        return !jobs_state(app.state()).refreshing.contains(id);
                return false;
            },
            limit);
    }

    // Stages of the playlist's progress events, in order, with the event names in between.
    std::vector<std::string> trail(const std::string& id) {
        std::vector<std::string> out;
        // Events without this playlist id are skipped. A progress event becomes its stage, with
        // "~pace" appended when a pace is set, so an index stage under playback reads
        // "index~gentle". Any other event appears by its name.
        for (const auto& [name, payload] : app.events()) {
            if (!payload.is_object() || payload.value("playlistId", "") != id) continue;
            if (name == "playlist:progress")
                out.push_back(payload["stage"].get<std::string>() + (payload.contains("pace") ? "~" + payload["pace"].get<std::string>() : ""));
            else
                out.push_back(name);
        }
        return out;
    }

    fake::TestApp app;
    CommandRegistry registry;
    std::unique_ptr<CommandDispatcher> dispatcher;

};

// Lets a test build configured faults inline with one lambda.
inline fake::Faults faults_of(const std::function<void(fake::Faults&)>& set) {
    fake::Faults f;
    set(f);
    return f;
}

// A small Xtream catalogue: 2 live channels, 1 film, 1 series.
inline void small_catalogue(fake::XtreamPanel& panel) {
    // Each panel action answers with fixed JSON. Live stream ids are numbers here, while the other
    // ids are strings.
    panel.set_json("get_live_categories", Json::parse(R"([{"category_id":"1","category_name":"Infos"}])"));
    panel.set_json("get_live_streams", Json::parse(R"([
        {"name":"Info 24","stream_id":1,"category_id":"1"},{"name":"Météo","stream_id":2,"category_id":"1"}])"));
    panel.set_json("get_vod_categories", Json::parse(R"([{"category_id":"10","category_name":"Films"}])"));
    panel.set_json("get_vod_streams", Json::parse(R"([{"stream_id":"201","name":"Été","category_id":"10"}])"));
    panel.set_json("get_series_categories", Json::parse(R"([{"category_id":"20","category_name":"Séries"}])"));
    panel.set_json("get_series", Json::parse(R"([{"series_id":"301","name":"Série A","category_id":"20"}])"));
}

}  // namespace orvane::testing
