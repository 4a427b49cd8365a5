// Latency of an immediate command while an import runs: a playlist of
// 100,000 channels, 30,000 films and 20,000 series is added (its import and
// index rebuild run in the background) and `list_playlists` is asked every
// 100 ms until the import ends. Prints the p50, p99 and worst latency.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xtream.h"
#include "fakes/test_app.h"
#include "jobs/jobs_state.h"

using namespace orvane;
using namespace std::chrono_literals;

// Same fake panel contents as the import phase of the catalogue benchmark: 20 categories per kind
// and generated stream lists.
int main() {
    fake::FakeServer server(std::chrono::seconds(600));
    fake::XtreamPanel panel(server);
    panel.set_json("get_live_categories", fake::generated_categories(20));
    panel.set_json("get_vod_categories", fake::generated_categories(20));
    panel.set_json("get_series_categories", fake::generated_categories(20));
    panel.set_generated("get_live_streams", 100000);
    panel.set_generated("get_vod_streams", 30000);
    panel.set_generated("get_series", 20000);

    fake::TestApp app;
    // The runtime is set on the state before the dispatcher is built from it, and shut down once
    // all requests are done.
    app.state().runtime = std::make_shared<Runtime>(4, 2);
    CommandRegistry registry;
    register_commands(registry);
    CommandDispatcher dispatcher(registry, app.shared_state());

    // Blocks until the command's callback fires, so each timing covers dispatch and answer
    // together.
    auto call = [&](const std::string& name, const Json& args) {
        std::promise<std::pair<bool, Json>> done;
        auto result = done.get_future();
        dispatcher.dispatch(name, args, [&done](bool ok, Json value) { done.set_value({ok, std::move(value)}); });
        return result.get();
    };

    const auto started = std::chrono::steady_clock::now();
    // The step the import is in, to name where slow answers come from.
    std::mutex stage_mutex;
    std::string stage = "start";
    app.state().events->subscribe([&](const std::string& name, const Json& payload) {
        // Only progress events carry a stage; a payload without "stage" sets it to an empty
        // string.
        if (name != "playlist:progress") return;
        std::lock_guard lock(stage_mutex);
        stage = payload.value("stage", "");
    });
    // The import and index rebuild continue after this answer; the loop below runs while the new
    // id stays in the refreshing set.
    auto [ok, added] = call("add_playlist", Json{{"req", Json{{"name", "Bench"}, {"kind", "xtream"},
                                                             {"serverUrl", server.url("")}, {"username", "user"},
                                                             {"password", "pass"}}}});
    if (!ok) {
        std::printf("add_playlist failed: %s\n", added.dump().c_str());
        return 1;
    }
    const std::string id = added["id"];

    std::vector<double> latencies;
    while (jobs_state(app.state()).refreshing.contains(id)) {
        const auto t0 = std::chrono::steady_clock::now();
        call("list_playlists", Json::object());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        latencies.push_back(ms);
        // Answers of 100 ms or more are printed with their time since the start and the import
        // step then reported.
        if (ms >= 100) {
            std::lock_guard lock(stage_mutex);
            std::printf("  slow answer: %.1f ms at %.1f s, during \"%s\"\n", ms,
                        std::chrono::duration<double>(t0 - started).count(), stage.c_str());
        }
        // Paces requests from each request's start, so a 30 ms answer waits 70 ms more and an
        // answer over 100 ms starts the next at once.
        std::this_thread::sleep_until(t0 + 100ms);
    }
    const double import_secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Read after the import, for the counts and last error printed below.
    const Json listed = call("list_playlists", Json::object()).second;
    // The same request with nothing else running, for comparison.
    std::vector<double> idle;
    // Twenty requests with the import done; after sorting, idle[10] is the median printed.
    for (int i = 0; i < 20; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        call("list_playlists", Json::object());
        idle.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(idle.begin(), idle.end());
    std::printf("list_playlists once the import has ended: median %.1f ms\n", idle[idle.size() / 2]);
    app.state().runtime->shutdown();

    // Without samples there is nothing to rate, so this counts as a failure.
    if (latencies.empty()) {
        std::printf("the import ended before the first request\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    // Index floor(p × n) capped at n - 1: 300 samples give index 297 for p99 and 150 for p50.
    auto pct = [&](double p) {
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))];
    };
    std::printf("import of %lld channels, %lld films, %lld series in %.1f s (last error: %s)\n",
                static_cast<long long>(listed[0]["liveCount"]), static_cast<long long>(listed[0]["movieCount"]),
                static_cast<long long>(listed[0]["seriesCount"]), import_secs, listed[0]["lastError"].dump().c_str());
    std::printf("list_playlists during the import: %zu requests, p50 %.1f ms, p99 %.1f ms, max %.1f ms (limit p99 100 ms) %s\n",
                latencies.size(), pct(0.50), pct(0.99), latencies.back(), pct(0.99) < 100 ? "OK" : "TOO SLOW");
    // The exit code follows the same p99 < 100 ms test as the printed verdict.
    return pct(0.99) < 100 ? 0 : 1;
}
