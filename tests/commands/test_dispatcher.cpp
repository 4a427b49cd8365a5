/*
 * Checks the command dispatcher against a probe registry whose handlers echo back how each
 * argument was read. Table-driven cases sent through call() pin down the exact reply for every
 * argument kind, plus name matching, commands that need state, and repeated JSON keys. Later tests
 * use dispatch() with a Waiter, which catches replies from other threads, and a Gate, which holds
 * a handler until the test releases it. Together they show that immediate commands run one after
 * another, in arrival order, on a single thread that is not the test's, while task commands run
 * side by side. Each test gets a fresh registry and a fresh state that already has a runtime and
 * an event hub.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "catalogue/channel_query.h"
#include "catalogue/playlist.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/error.h"
#include "core/runtime.h"
#include "settings/settings.h"
#include "sync/playlist_actions.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Echoes what the reader made of each argument; "absent" for a missing optional.
Json echo(const CommandSpec& spec, const Args& args) {
    // Walks the spec's arguments in their declared order and reads each one with the accessor for
    // its kind. For an optional kind whose accessor yields nothing, it stores the text "absent",
    // so the reply shows a missing value apart from a real one.
    Json out = Json::object();
    for (const auto& a : spec.args) {
        switch (a.kind) {
        case ArgKind::Text:
            out[a.key] = args.text(a.key);
            break;
        case ArgKind::OptText:
            // The optional accessor runs twice, once to test for a value and once to take it; the
            // same pattern repeats for each optional kind below.
            out[a.key] = args.opt_text(a.key) ? Json(*args.opt_text(a.key)) : Json("absent");
            break;
        case ArgKind::Bool:
            out[a.key] = args.boolean(a.key);
            break;
        case ArgKind::OptBool:
            out[a.key] = args.opt_bool(a.key) ? Json(*args.opt_bool(a.key)) : Json("absent");
            break;
        case ArgKind::Int:
            out[a.key] = args.integer(a.key);
            break;
        case ArgKind::OptInt:
            out[a.key] = args.opt_int(a.key) ? Json(*args.opt_int(a.key)) : Json("absent");
            break;
        case ArgKind::Number:
            out[a.key] = args.number(a.key);
            break;
        case ArgKind::OptNumber:
            out[a.key] = args.opt_number(a.key) ? Json(*args.opt_number(a.key)) : Json("absent");
            break;
        case ArgKind::Texts:
            out[a.key] = args.texts(a.key);
            break;
        case ArgKind::Value:
            out[a.key] = args.value(a.key);
            break;
        case ArgKind::OptValue:
            out[a.key] = args.opt_value(a.key) ? *args.opt_value(a.key) : Json("absent");
            break;
        case ArgKind::Record:
            // Records are read back as std::string, so this probe only fits record readers that
            // return a string, as read_query does.
            out[a.key] = args.record<std::string>(a.key);
            break;
        }
    }
    return out;
}

// A record reader in the style of the owning parts: an object with a text "name".
std::any read_query(const Json& v) {
    // Two exception types are thrown here on purpose. The cases in
    // ArgumentKindsAndTheirFailureTexts show that both ArgReadError and a plain runtime_error
    // reach the caller behind the same "invalid args `q` for command ..." prefix.
    if (!v.is_object()) throw ArgReadError("invalid type: expected struct Query");
    if (!v.contains("name")) throw ArgReadError("missing field `name`");
    if (!v["name"].is_string()) throw std::runtime_error("name must be text");
    return v["name"].get<std::string>();
}

void add_probe(CommandRegistry& r, const std::string& name, std::vector<ArgSpec> args,
               CommandClass cls = CommandClass::Immediate) {
    // The spec lives in a shared_ptr so the handler lambda keeps its own owner of the argument
    // list after this function returns.
    auto spec = std::make_shared<CommandSpec>();
    spec->name = name;
    spec->args = args;
    r.add({name, args, cls, [spec](AppState&, const Args& a) { return echo(*spec, a); }});
}

// Builds one probe per argument kind, plus a two-argument probe for ordering. Only
// xtream_account_info is a Task; the other probes are Immediate. The last three entries carry
// fixed handlers instead of echo.
CommandRegistry probe_registry() {
    CommandRegistry r;
    using K = ArgKind;
    add_probe(r, "get_channel", {{"id", K::Text}});
    add_probe(r, "xtream_account_info", {{"id", K::Text}, {"live", K::OptBool}}, CommandClass::Task);
    add_probe(r, "probe_int", {{"n", K::Int}});
    add_probe(r, "probe_opt_int", {{"n", K::OptInt}});
    add_probe(r, "probe_number", {{"x", K::Number}});
    add_probe(r, "probe_opt_number", {{"x", K::OptNumber}});
    add_probe(r, "probe_bool", {{"b", K::Bool}});
    add_probe(r, "probe_texts", {{"ids", K::Texts}});
    add_probe(r, "probe_value", {{"payload", K::Value}});
    add_probe(r, "probe_opt_value", {{"payload", K::OptValue}});
    add_probe(r, "probe_opt_text", {{"s", K::OptText}});
    add_probe(r, "probe_record", {{"q", K::Record, read_query}});
    add_probe(r, "probe_two", {{"a", K::Text}, {"b", K::Int}});
    r.add({"probe_fails", {}, CommandClass::Immediate,
           [](AppState&, const Args&) -> Json { throw Error("Mise à jour déjà en cours"); }});
    r.add({"probe_needs_state", {}, CommandClass::Immediate, [](AppState&, const Args&) { return Json(true); }});
    // The trailing false is what lets this command run under a dispatcher with null state, which
    // WithoutStateOnlyTheStatelessCommandsRun checks against probe_needs_state.
    r.add({"probe_stateless", {}, CommandClass::Immediate, [](AppState&, const Args&) { return Json("ran"); },
           false});
    return r;
}

struct Case {
    const char* command;
    const char* args;  // JSON text
    bool ok;
    // On failure the reply value is a JSON string, so check() compares the answer as a string
    // rather than parsing it as JSON.
    const char* answer;  // JSON text of the value, or the error text
};

void check(CommandDispatcher& d, const Case& c) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    // call() returns the ok flag and the reply value together. The value is dumped on a mismatch
    // so the real error text appears in the test output.
    auto [ok, value] = d.call(c.command, Json::parse(c.args));
    EXPECT_EQ(ok, c.ok) << value.dump();
    if (c.ok)
        EXPECT_EQ(value, Json::parse(c.answer));
    else
        EXPECT_EQ(value, Json(c.answer));
}

class Dispatcher : public ::testing::Test {
protected:
    // The runtime and event hub are set before any test builds a dispatcher. Each test has its own
    // registry copy, so the tests that call registry.add() do not affect one another.
    Dispatcher() {
        state->runtime = std::make_shared<Runtime>(2, 1);
        state->events = std::make_shared<EventHub>();
    }
    CommandRegistry registry = probe_registry();
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
};

TEST_F(Dispatcher, ArgumentKindsAndTheirFailureTexts) {
    CommandDispatcher d(registry, state);
    // Some cases to note. A JSON array in place of the argument object reads as a missing key.
    // Extra keys and keys that differ only in case are ignored. 2.0 is refused as an integer even
    // though it is whole. 9223372036854775808, one past the i64 maximum, is an "invalid value"
    // rather than an "invalid type". A Number argument given 15 comes back as 15.0.
    const Case cases[] = {
        // text
        {"get_channel", R"({})", false,
         "invalid args `id` for command `get_channel`: command get_channel missing required key id"},
        {"get_channel", R"({"id": 5})", false,
         "invalid args `id` for command `get_channel`: invalid type: integer `5`, expected a string"},
        {"get_channel", R"({"id": null})", false,
         "invalid args `id` for command `get_channel`: invalid type: null, expected a string"},
        {"get_channel", R"({"id": true})", false,
         "invalid args `id` for command `get_channel`: invalid type: boolean `true`, expected a string"},
        {"get_channel", R"({"id": [1]})", false,
         "invalid args `id` for command `get_channel`: invalid type: sequence, expected a string"},
        {"get_channel", R"({"id": {}})", false,
         "invalid args `id` for command `get_channel`: invalid type: map, expected a string"},
        {"get_channel", R"({"id": "a", "extra": [1, 2], "ID": 3})", true, R"({"id": "a"})"},
        {"get_channel", R"(["id"])", false,
         "invalid args `id` for command `get_channel`: command get_channel missing required key id"},
        // optional kinds: missing and null both read as absent
        {"xtream_account_info", R"({"id": "x"})", true, R"({"id": "x", "live": "absent"})"},
        {"xtream_account_info", R"({"id": "x", "live": null})", true, R"({"id": "x", "live": "absent"})"},
        {"xtream_account_info", R"({"id": "x", "live": false})", true, R"({"id": "x", "live": false})"},
        {"xtream_account_info", R"({"id": "x", "live": "yes"})", false,
         "invalid args `live` for command `xtream_account_info`: invalid type: string \"yes\", expected a boolean"},
        {"probe_opt_text", R"({"s": 2})", false,
         "invalid args `s` for command `probe_opt_text`: invalid type: integer `2`, expected a string"},
        {"probe_opt_int", R"({})", true, R"({"n": "absent"})"},
        {"probe_opt_number", R"({"x": null})", true, R"({"x": "absent"})"},
        // integers: whole JSON numbers within 64 bits only
        {"probe_int", R"({"n": 15})", true, R"({"n": 15})"},
        {"probe_int", R"({"n": -9223372036854775808})", true, R"({"n": -9223372036854775808})"},
        {"probe_int", R"({"n": 9223372036854775807})", true, R"({"n": 9223372036854775807})"},
        {"probe_int", R"({"n": 1.5})", false,
         "invalid args `n` for command `probe_int`: invalid type: floating point `1.5`, expected i64"},
        {"probe_int", R"({"n": 2.0})", false,
         "invalid args `n` for command `probe_int`: invalid type: floating point `2.0`, expected i64"},
        {"probe_int", R"({"n": "15"})", false,
         "invalid args `n` for command `probe_int`: invalid type: string \"15\", expected i64"},
        {"probe_int", R"({"n": 9223372036854775808})", false,
         "invalid args `n` for command `probe_int`: invalid value: integer `9223372036854775808`, expected i64"},
        {"probe_int", R"({"n": 1e20})", false,
         "invalid args `n` for command `probe_int`: invalid type: floating point `1e20`, expected i64"},
        {"probe_opt_int", R"({"n": 0.0001})", false,
         "invalid args `n` for command `probe_opt_int`: invalid type: floating point `0.0001`, expected i64"},
        {"probe_opt_int", R"({"n": -2.5e-7})", false,
         "invalid args `n` for command `probe_opt_int`: invalid type: floating point `-2.5e-7`, expected i64"},
        // numbers: any JSON number
        {"probe_number", R"({"x": 15})", true, R"({"x": 15.0})"},
        {"probe_number", R"({"x": -0.5})", true, R"({"x": -0.5})"},
        {"probe_number", R"({"x": "1"})", false,
         "invalid args `x` for command `probe_number`: invalid type: string \"1\", expected f64"},
        {"probe_bool", R"({"b": 1})", false,
         "invalid args `b` for command `probe_bool`: invalid type: integer `1`, expected a boolean"},
        // lists of texts
        {"probe_texts", R"({"ids": ["a", "b"]})", true, R"({"ids": ["a", "b"]})"},
        {"probe_texts", R"({"ids": []})", true, R"({"ids": []})"},
        {"probe_texts", R"({"ids": ["a", 5]})", false,
         "invalid args `ids` for command `probe_texts`: invalid type: integer `5`, expected a string"},
        {"probe_texts", R"({"ids": "a"})", false,
         "invalid args `ids` for command `probe_texts`: invalid type: string \"a\", expected a sequence"},
        {"probe_texts", R"({"ids": null})", false,
         "invalid args `ids` for command `probe_texts`: invalid type: null, expected a sequence"},
        // JSON values: null is a value, a missing key is not
        {"probe_value", R"({"payload": null})", true, R"({"payload": null})"},
        {"probe_value", R"({"payload": {"a": [1, "b"]}})", true, R"({"payload": {"a": [1, "b"]}})"},
        {"probe_value", R"({})", false,
         "invalid args `payload` for command `probe_value`: command probe_value missing required key payload"},
        {"probe_opt_value", R"({"payload": null})", true, R"({"payload": "absent"})"},
        // records: the reader's own reasons
        {"probe_record", R"({"q": {"name": "n"}})", true, R"({"q": "n"})"},
        {"probe_record", R"({"q": {}})", false, "invalid args `q` for command `probe_record`: missing field `name`"},
        {"probe_record", R"({"q": {"name": 1}})", false, "invalid args `q` for command `probe_record`: name must be text"},
        {"probe_record", R"({"q": null})", false,
         "invalid args `q` for command `probe_record`: invalid type: expected struct Query"},
        // the first failing argument wins
        {"probe_two", R"({"a": 1, "b": "x"})", false,
         "invalid args `a` for command `probe_two`: invalid type: integer `1`, expected a string"},
        {"probe_two", R"({"a": "ok", "b": "x"})", false,
         "invalid args `b` for command `probe_two`: invalid type: string \"x\", expected i64"},
        // texts are quoted and escaped in the reasons
        {"probe_int", R"({"n": "a\"b\\c\nd\u0001é"})", false,
         "invalid args `n` for command `probe_int`: invalid type: string \"a\\\"b\\\\c\\nd\\u{1}é\", expected i64"},
        // handler failures pass unchanged
        {"probe_fails", R"({})", false, "Mise à jour déjà en cours"},
    };
    // All cases share one dispatcher, so an earlier failure must leave it usable for the cases
    // that follow.
    for (const auto& c : cases) check(d, c);
}

TEST_F(Dispatcher, NamesMatchExactlyOrNotAtAll) {
    CommandDispatcher d(registry, state);
    // Case differences, a leading or trailing space, a prefix and the empty name all miss. The
    // lookup is an exact string match.
    for (const char* name : {"Get_channel", "get_channel ", " get_channel", "get_chan", "get_channel\n", ""}) {
        SCOPED_TRACE(name);
        bool replied = false;
        // dispatch() reports an unknown name by returning false, and it never calls the reply
        // callback in that case.
        EXPECT_FALSE(d.dispatch(name, Json::object(), [&](bool, Json) { replied = true; }));
        EXPECT_FALSE(replied);
        auto [ok, value] = d.call(name, Json::object());
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, Json("Command " + std::string(name) + " not found"));
    }
}

TEST_F(Dispatcher, WithoutStateOnlyTheStatelessCommandsRun) {
    // A null state: commands that take state must fail with the "You must call `.manage()`" text,
    // and the handler must not run.
    CommandDispatcher d(registry, nullptr);
    check(d, {"probe_needs_state", "{}", false,
              "state not managed for field `state` on command `probe_needs_state`. You must call `.manage()` before "
              "using this command"});
    check(d, {"probe_stateless", "{}", true, R"("ran")"});
}

// The program's own argument specs, each handler replaced by one that
// counts its runs and answers what it was given.
CommandRegistry counting_registry(int& runs) {
    // Takes the real argument specs from register_commands, so the program's own record readers,
    // with their duplicate checks, apply. Only the handlers are swapped.
    CommandRegistry full;
    register_commands(full);
    CommandRegistry r;
    auto add = [&](const char* name, std::function<Json(const Args&)> answer) {
        // The spec is copied from full, so it outlives full. *find assumes every listed name is
        // registered there.
        CommandSpec spec = *full.find(name);
        // runs is captured by reference, so the caller's counter must outlive the returned
        // registry.
        spec.handler = [&runs, answer](AppState&, const Args& args) {
            ++runs;
            return answer(args);
        };
        r.add(std::move(spec));
    };
    add("get_live_channels", [](const Args& a) { return Json(a.record<ChannelQuery>("q").playlist_id); });
    add("add_playlist", [](const Args& a) { return Json(a.record<AddPlaylistRequest>("req").name); });
    add("update_playlist", [](const Args& a) { return Json(a.record<Playlist>("playlist").prefs.catchup_mode); });
    add("set_settings", [](const Args& a) { return Json(a.record<Settings>("settings").language); });
    add("emit_to_all", [](const Args& a) { return a.value("payload"); });
    return r;
}

TEST_F(Dispatcher, RecordArgumentsRefuseAKeyGivenTwiceFreeValuesKeepTheLast) {
    int runs = 0;
    const CommandRegistry commands = counting_registry(runs);
    CommandDispatcher d(commands, state);
    Playlist playlist;
    playlist.id = "p1";
    playlist.name = "Liste";
    playlist.kind = "m3u";
    playlist.prefs.catchup_mode = "auto";
    const std::string stored = playlist_to_json(playlist);
    std::string repeated_pref = stored;
    // 9 is the length of `"prefs":{`, so the second catchupMode lands right after the opening
    // brace. Here "xtream" comes first and the stored "auto" follows it. This relies on
    // playlist_to_json writing no space after the colon.
    repeated_pref.insert(repeated_pref.find(R"("prefs":{)") + 9, R"("catchupMode":"xtream",)");

    struct RepeatCase {
        const char* command;
        std::string args;  // JSON text
        bool ok;
        Json answer;  // the value, or the error text
    };
    const RepeatCase cases[] = {
        {"get_live_channels", R"({"q":{"playlistId":"a","limit":10}})", true, "a"},
        {"get_live_channels", R"({"q":{"playlistId":"a","limit":10,"playlistId":"b"}})", false,
         "invalid args `q` for command `get_live_channels`: duplicate field `playlistId`"},
        {"get_live_channels", R"({"q":{"playlistId":"a","sort":{"by":1,"by":2}}})", false,
         "invalid args `q` for command `get_live_channels`: duplicate field `by`"},
        // The argument object is a map: its last value wins, and a value it
        // replaced takes its repeats with it.
        {"get_live_channels", R"({"q":{"playlistId":"a"},"q":{"playlistId":"b"}})", true, "b"},
        {"get_live_channels", R"({"q":{"playlistId":"a","playlistId":"a"},"q":{"playlistId":"c"}})", true, "c"},
        {"get_live_channels", R"({"q":{"playlistId":"a"},"unused":{"x":1,"x":2}})", true, "a"},
        {"add_playlist", R"({"req":{"name":"A","kind":"m3u","m3uUrl":"http://h/l.m3u"}})", true, "A"},
        {"add_playlist", R"({"req":{"name":"A","kind":"m3u","name":"B"}})", false,
         "invalid args `req` for command `add_playlist`: duplicate field `name`"},
        {"update_playlist", R"({"playlist":)" + stored + "}", true, "auto"},
        {"update_playlist", R"({"playlist":)" + repeated_pref + "}", false,
         "invalid args `playlist` for command `update_playlist`: duplicate field `catchupMode`"},
        // The settings are one whole document and a free value is free: the last wins.
        {"set_settings", R"({"settings":{"language":"fr","language":"en"}})", true, "en"},
        {"emit_to_all", R"({"event":"e","payload":{"n":1,"n":2,"deep":[{"k":1,"k":2}]}})", true,
         Json::parse(R"({"n":2,"deep":[{"k":2}]})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        // read.value keeps the last value of each repeated key. read.repeats records where repeats
        // occurred, so record readers can refuse them while Value arguments and settings keep the
        // last value.
        const auto read = parse_json_noting_repeats(c.args);
        const int runs_before = runs;
        auto [ok, value] = d.call(c.command, read.value, read.repeats);
        EXPECT_EQ(ok, c.ok) << value.dump();
        EXPECT_EQ(value, c.answer);
        // A failed read must stop before the handler runs, so runs rises by exactly 1 for an
        // accepted case and by 0 for a refused one.
        EXPECT_EQ(runs - runs_before, c.ok ? 1 : 0) << "the handler runs only on readable arguments";
    }
}

// Waits for a reply delivered on another thread.
struct Waiter {
    // The reply lambda captures this, so a Waiter must stay in place until its reply arrives. That
    // is why the ordering test holds each Waiter through a unique_ptr, which keeps it from moving
    // when the vector grows.
    std::promise<std::pair<bool, Json>> promise;
    std::future<std::pair<bool, Json>> future = promise.get_future();
    Reply reply() {
        return [this](bool ok, Json v) { promise.set_value({ok, std::move(v)}); };
    }
    std::pair<bool, Json> get() {
        // Waiting at most 5 s turns a reply that never comes into a test failure instead of a hung
        // run.
        if (future.wait_for(5s) != std::future_status::ready) throw std::runtime_error("no reply in 5 s");
        return future.get();
    }
};

// All three replies come back through dispatch(). Bad arguments on a Task still return true from
// dispatch(), because the name was found, and they reply through the callback with ok false.
TEST_F(Dispatcher, BothClassesAnswerThroughDispatch) {
    CommandDispatcher d(registry, state);
    Waiter immediate, task, failing;
    ASSERT_TRUE(d.dispatch("get_channel", Json{{"id", "c1"}}, immediate.reply()));
    ASSERT_TRUE(d.dispatch("xtream_account_info", Json{{"id", "x"}}, task.reply()));
    ASSERT_TRUE(d.dispatch("xtream_account_info", Json{{"id", 1}}, failing.reply()));
    EXPECT_EQ(immediate.get(), std::make_pair(true, Json{{"id", "c1"}}));
    EXPECT_EQ(task.get(), std::make_pair(true, Json{{"id", "x"}, {"live", "absent"}}));
    EXPECT_EQ(failing.get(), std::make_pair(false, Json("invalid args `id` for command `xtream_account_info`: "
                                                        "invalid type: integer `1`, expected a string")));
}

// A gate the test opens; commands wait on it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock lock(m);
        // The wait is bounded at 10 s, so a missed release() frees the handler instead of leaving
        // its worker blocked.
        cv.wait_for(lock, 10s, [&] { return open; });
    }
    void release() {
        {
            // The flag is set under the mutex so a waiter cannot miss it between checking and
            // sleeping. notify_all runs after the lock is dropped.
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

TEST_F(Dispatcher, ImmediateCommandsRunInArrivalOrderOnOneThreadWhileATaskRuns) {
    Gate task_gate;
    std::mutex seen_mutex;
    std::vector<std::pair<std::int64_t, std::thread::id>> seen;
    // long_task occupies a task worker until the gate opens, so anything that waited behind tasks
    // would stall here.
    registry.add({"long_task", {}, CommandClass::Task, [&](AppState&, const Args&) {
                      task_gate.wait();
                      return Json("task done");
                  }});
    registry.add({"record", {{"i", ArgKind::Int}}, CommandClass::Immediate, [&](AppState&, const Args& a) {
                      std::lock_guard lock(seen_mutex);
                      seen.emplace_back(a.integer("i"), std::this_thread::get_id());
                      return Json(a.integer("i"));
                  }});
    CommandDispatcher d(registry, state);

    Waiter task;
    ASSERT_TRUE(d.dispatch("long_task", Json::object(), task.reply()));
    constexpr int kCount = 50;
    // Each Waiter is heap-allocated so the this pointer in its reply stays valid while replies
    // grows.
    std::vector<std::unique_ptr<Waiter>> replies;
    for (int i = 0; i < kCount; ++i) {
        replies.push_back(std::make_unique<Waiter>());
        ASSERT_TRUE(d.dispatch("record", Json{{"i", i}}, replies.back()->reply()));
    }
    // Every immediate command answers while the task is still held.
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(replies[i]->get(), std::make_pair(true, Json(i)));
    // A zero wait shows the task is still unfinished even after all 50 immediate replies have
    // arrived.
    EXPECT_NE(task.future.wait_for(0s), std::future_status::ready);

    {
        std::lock_guard lock(seen_mutex);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCount));
        for (int i = 0; i < kCount; ++i) {
            // The handlers record i in order 0 to 49, all on the same thread id, and that thread
            // is not the test's own.
            EXPECT_EQ(seen[i].first, i);
            EXPECT_EQ(seen[i].second, seen[0].second);
        }
        EXPECT_NE(seen[0].second, std::this_thread::get_id());
    }
    // The gate opens only now, so the task's worker finishes before task_gate goes out of scope.
    task_gate.release();
    EXPECT_EQ(task.get(), std::make_pair(true, Json("task done")));
}

TEST_F(Dispatcher, ASlowImmediateCommandHoldsBackTheOnesAfterIt) {
    Gate gate;
    std::atomic<bool> later_ran{false};
    registry.add({"slow", {}, CommandClass::Immediate, [&](AppState&, const Args&) {
                      gate.wait();
                      return Json(nullptr);
                  }});
    registry.add({"quick", {}, CommandClass::Immediate, [&](AppState&, const Args&) {
                      later_ran = true;
                      return Json(nullptr);
                  }});
    CommandDispatcher d(registry, state);
    Waiter slow, quick;
    d.dispatch("slow", Json::object(), slow.reply());
    d.dispatch("quick", Json::object(), quick.reply());
    // quick stays unanswered for 100 ms while slow is held, so it queues behind slow rather than
    // running on another thread.
    EXPECT_EQ(quick.future.wait_for(100ms), std::future_status::timeout);
    EXPECT_FALSE(later_ran);
    // Releasing the gate lets slow return, and quick then runs.
    gate.release();
    slow.get();
    quick.get();
    EXPECT_TRUE(later_ran);
}

TEST_F(Dispatcher, TaskCommandsRunSideBySideAndAnswerAsTheyFinish) {
    Gate first_may_end;
    registry.add({"first", {}, CommandClass::Task, [&](AppState&, const Args&) {
                      first_may_end.wait();
                      return Json(1);
                  }});
    registry.add({"second", {}, CommandClass::Task, [&](AppState&, const Args&) {
                      // If tasks ran one at a time, second would start only after first's gate
                      // timed out at 10 s. second.get() allows just 5 s, so the test fails in that
                      // case.
                      first_may_end.release();  // only possible while "first" still runs
                      return Json(2);
                  }});
    CommandDispatcher d(registry, state);
    Waiter first, second;
    d.dispatch("first", Json::object(), first.reply());
    d.dispatch("second", Json::object(), second.reply());
    EXPECT_EQ(second.get().second, Json(2));
    EXPECT_EQ(first.get().second, Json(1));
}

}  // namespace
}  // namespace orvane
