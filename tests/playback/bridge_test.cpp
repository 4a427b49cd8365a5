// The module's C bridge on its single instance, the command that the page
// calls it through, and the relay of its events to the page.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/events.h"
#include "media_fixture.h"
#include "playback/native/main_loop.h"
#include "playback/native/native_video.h"
#include "playback/native_relay.h"

namespace orvane {
namespace {

using native_video::MainLoop;

// The single instance runs headless on a loop this test program keeps.
std::shared_ptr<MainLoop> module_loop() {
    // The static is built on first use and kept for the whole test program, so configure_module
    // runs once. Dummy outputs and discarded audio let the module run without a display or sound
    // device.
    static std::shared_ptr<MainLoop> loop = [] {
        auto l = native_video::make_dispatch_loop();
        native_video::ModuleOptions o;
        o.loop = l;
        o.dummy_outputs = true;
        o.discard_audio = true;
        EXPECT_TRUE(native_video::configure_module(std::move(o)));
        return l;
    }();
    return loop;
}

// Configures the module if needed, makes one C call, and parses the reply. The returned buffer
// belongs to the caller and is released with ovp_free right after parsing.
Json bridge(const char* method, const char* args) {
    module_loop();
    char* raw = ovp_call(method, args);
    EXPECT_NE(raw, nullptr);
    Json reply = Json::parse(raw);
    ovp_free(raw);
    return reply;
}

// Collects every event the hub emits, in order, under a mutex, since emitters may run on other
// threads. wait_for blocks for up to 10 seconds until the named event appears.
struct PageEvents {
    std::shared_ptr<EventHub> hub = std::make_shared<EventHub>();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, Json>> seen;

    PageEvents() {
        hub->subscribe([this](const std::string& name, const Json& payload) {
            std::lock_guard lock(mutex);
            seen.emplace_back(name, payload);
            changed.notify_all();
        });
    }
    bool wait_for(const std::string& name) {
        std::unique_lock lock(mutex);
        // The predicate scans the whole list, so an event that arrived before wait_for was called
        // still counts.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& e : seen)
                if (e.first == name) return true;
            return false;
        });
    }
};

TEST(NativeBridge, AnswersEveryCallWithOkOrError) {
    // Before any load: the idle state, in full.
    const Json idle = {{"instance", "main"}, {"playing", false}, {"paused", false}, {"idle", true}, {"buffering", false},
                       {"timePos", 0.0}, {"duration", 0.0}, {"volume", 100}, {"muted", false}, {"speed", 1.0},
                       {"mediaTitle", nullptr}, {"videoWidth", 0}, {"videoHeight", 0}, {"videoCodec", nullptr},
                       {"audioCodec", nullptr}, {"fps", 0.0}, {"bitrate", 0}, {"cacheSecs", 0.0},
                       {"demuxerCacheDuration", 0.0}, {"hwdecCurrent", nullptr}, {"tracks", Json::array()},
                       {"aid", nullptr}, {"sid", nullptr}, {"subVisible", true}, {"eof", false}, {"error", nullptr},
                       {"url", nullptr}, {"droppedFrames", 0}, {"fullscreen", false}};
    // Before any load, get_state returns the full idle object, with null for every unknown text
    // field.
    EXPECT_EQ(bridge("get_state", "{}"), Json({{"ok", idle}}));
    // Null arguments are accepted and treated like an empty object.
    EXPECT_EQ(bridge("play", nullptr), Json({{"ok", nullptr}}));

    struct Case { const char* method; const char* args; Json reply; };
    // A null method reports an unknown command with an empty name. Method names are
    // case-sensitive. Some platform-only commands answer with fixed texts or null fields instead
    // of failing.
    const Case cases[] = {
        {nullptr, nullptr, {{"error", "commande inconnue : "}}},
        {"open_external", "{\"url\":\"http://x\"}", {{"error", "commande inconnue : open_external"}}},
        {"GET_STATE", "{}", {{"error", "commande inconnue : GET_STATE"}}},
        {"install_update", "{}", {{"error", "Sur Linux, les mises à jour s'installent en téléchargeant le nouveau paquet."}}},
        {"recognize_speech", "{\"language\":\"fr\",\"prompt\":\"\"}", {{"ok", {{"text", nullptr}}}}},
        {"device_id", nullptr, {{"ok", {{"id", nullptr}, {"name", nullptr}}}}},
    };
    // The ternary avoids streaming a null char pointer, which is undefined behaviour.
    for (const auto& c : cases) EXPECT_EQ(bridge(c.method, c.args), c.reply) << (c.method ? c.method : "(null)");

    // Unreadable or non-object arguments run the method with its defaults:
    // set_mute without `muted` unmutes.
    for (const char* args : {"[true]", "5", "", "{\"muted\":", "\"x\"", "{\"muted\":\"yes\"}"}) {
        // Muting first makes each case start muted, so the false read after the bad arguments
        // proves that the default of muted is false.
        ASSERT_EQ(bridge("set_mute", "{\"muted\":true}"), Json({{"ok", nullptr}}));
        ASSERT_EQ(bridge("get_state", nullptr)["ok"]["muted"], true);
        EXPECT_EQ(bridge("set_mute", args), Json({{"ok", nullptr}})) << args;
        EXPECT_EQ(bridge("get_state", nullptr)["ok"]["muted"], false) << args;
    }
    // ovp_free must accept a null pointer without effect.
    ovp_free(nullptr);
}

TEST(NativeBridge, CallsFromWorkerThreadsWaitForTheLoopAndCallsOnItRunInline) {
    module_loop();
    std::vector<std::thread> workers;
    std::atomic<int> consistent{0};
    // Eight threads make twenty calls each, which gives the 160 expected replies. Every call must
    // return ok even though they contend for one loop.
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) {
                const std::string args = "{\"x\":" + std::to_string(i) + ",\"w\":10,\"h\":10,\"visible\":false}";
                char* r = ovp_call("set_bounds", args.c_str());
                const bool ok = Json::parse(r) == Json({{"ok", nullptr}});
                ovp_free(r);
                if (ok) ++consistent;
            }
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(consistent.load(), 160);

    // A worker sees the effect of its call as soon as ovp_call returns.
    std::async(std::launch::async, [] {
        EXPECT_EQ(bridge("set_mute", "{\"muted\":true}"), Json({{"ok", nullptr}}));
        EXPECT_EQ(bridge("get_state", "{}")["ok"]["muted"], true);
        bridge("set_mute", "{}");
    }).get();

    // On the loop's own thread the call runs inline instead of waiting on itself.
    std::promise<Json> inline_reply;
    // The lambda runs on the loop thread. If bridge waited there for the loop, it would wait on
    // itself, and the 5-second wait below would fail.
    module_loop()->post([&] { inline_reply.set_value(bridge("get_state", "{}")); });
    auto future = inline_reply.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get()["ok"]["instance"], "main");
}

TEST(NativeBridge, TheCommandAndTheRelayCarryAStreamFromPageToPage) {
    module_loop();
    CommandRegistry registry;
    register_commands(registry);
    CommandDispatcher dispatcher(registry, nullptr);  // the command takes no state

    struct Case { Json args; bool ok; Json value; };
    // A null expected value only requires an object, since get_state's content depends on earlier
    // tests. An embedded NUL in cmd is refused at its position, 3. A missing cmd is refused by the
    // dispatcher's argument check.
    const Case cases[] = {
        {{{"cmd", "get_state"}, {"args", Json::object()}}, true, nullptr},
        {{{"cmd", "device_id"}, {"args", nullptr}}, true, {{"id", nullptr}, {"name", nullptr}}},
        {{{"cmd", "open_external"}, {"args", Json::object()}}, false, "commande inconnue : open_external"},
        {{{"cmd", std::string("get\0state", 9)}, {"args", Json::object()}}, false, "nul byte found in provided data at position: 3"},
        {{{"args", Json::object()}}, false,
         "invalid args `cmd` for command `mac_player_call`: command mac_player_call missing required key cmd"},
    };
    for (const auto& c : cases) {
        const auto [ok, value] = dispatcher.call("mac_player_call", c.args);
        EXPECT_EQ(ok, c.ok) << c.args;
        if (c.value.is_null()) {
            EXPECT_TRUE(value.is_object()) << value;
        } else {
            EXPECT_EQ(value, c.value) << c.args;
        }
    }

    // Events of a real load reach the page's event hub under "orvane-player:".
    ASSERT_TRUE(testing::media_files().ok);
    testing::MediaServer server;
    PageEvents page;
    // Routes the module's events to this page's hub for the load below.
    install_native_player(page.hub, nullptr);
    const auto [ok, value] = dispatcher.call(
        "mac_player_call", {{"cmd", "load"}, {"args", {{"url", server.url("/media/missing.ts")}}}});
    EXPECT_TRUE(ok) << value;
    ASSERT_TRUE(page.wait_for("orvane-player:end"));
    EXPECT_TRUE(page.wait_for("orvane-player:log"));
    EXPECT_TRUE(page.wait_for("orvane-player:state"));
    // Stopping and clearing the callback keeps later events from reaching the hub that is
    // destroyed with page.
    dispatcher.call("mac_player_call", {{"cmd", "stop"}, {"args", Json::object()}});
    ovp_set_callback(nullptr, nullptr);
}

TEST(NativeRelay, EmitsEachEventToThePageUnderItsPrefix) {
    PageEvents page;
    NativeRelayContext ctx{page.hub};
    struct Case { const char* name; const char* payload; std::string page_name; Json value; };
    // A valid JSON payload is passed through as is. A payload that does not parse, or holds
    // invalid UTF-8, becomes null. An invalid byte in the name is replaced by U+FFFD.
    const Case cases[] = {
        {"state", R"({"instance":"main","playing":true})", "orvane-player:state", {{"instance", "main"}, {"playing", true}}},
        {"cues", R"({"cues":[]})", "orvane-player:cues", {{"cues", Json::array()}}},
        {"log", "{not json", "orvane-player:log", nullptr},
        {"end", "{\"error\":\"\xff\"}", "orvane-player:end", nullptr},
        {"st\xff" "ate", "1", "orvane-player:st\uFFFD" "ate", 1},
    };
    for (const auto& c : cases) on_native_player_event(&ctx, c.name, c.payload);
    // Calls missing a part are ignored.
    on_native_player_event(nullptr, "state", "{}");
    on_native_player_event(&ctx, nullptr, "{}");
    on_native_player_event(&ctx, "state", nullptr);

    ASSERT_EQ(page.seen.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(page.seen[i].first, cases[i].page_name);
        EXPECT_EQ(page.seen[i].second, cases[i].value) << cases[i].page_name;
    }
}

}  // namespace
}  // namespace orvane
