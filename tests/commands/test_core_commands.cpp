#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/command_table.h"
#include "commands/core_commands.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/runtime.h"
#include "support/setup_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::StartupScratch;
using testing::read_lines;
using testing::write_program;

class CoreCommands : public ::testing::Test {
protected:
    CoreCommands() {
        state->events = std::make_shared<EventHub>();
        state->runtime = std::make_shared<Runtime>(2, 1);
        state->playback = std::make_shared<PlaybackBeat>();
        register_commands(registry);
    }

    // An opener on PATH that writes its argument count and arguments, one a line.
    fs::path install_fake_opener() {
        fs::path out = dir / "opener.out";
        write_program(dir / "bin/xdg-open", "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                                 out.string() + ".tmp' && /bin/mv '" + out.string() + ".tmp' '" +
                                                 out.string() + "'\n");
        return out;
    }

    std::vector<std::string> opener_arguments(const fs::path& out) {
        for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
        return read_lines(out);
    }

    StartupScratch dir;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    CommandRegistry registry;
};

TEST_F(CoreCommands, TheyAreInTheTable) {
    for (const char* name : {"playback_beat", "open_path", "reveal_in_explorer", "emit_to_all"}) {
        SCOPED_TRACE(name);
        const CommandSpec* spec = registry.find(name);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->cls, CommandClass::Immediate);
    }
    EXPECT_TRUE(registry.find("playback_beat")->takes_state);
    EXPECT_FALSE(registry.find("emit_to_all")->takes_state);
}

TEST_F(CoreCommands, OpenPathStartsTheOpenerWithThePathAsItsOnlyArgument) {
    auto out = install_fake_opener();
    ScopedEnv path("PATH", (dir / "bin").string());
    CommandDispatcher d(registry, state);

    struct Case {
        std::string path;
        std::string operand;
    };
    for (const Case& c : {Case{"/no/such/file with 'quotes' and $(echo x)", "/no/such/file with 'quotes' and $(echo x)"},
                          Case{"-R", "./-R"}}) {
        SCOPED_TRACE(c.path);
        fs::remove(out);
        auto [ok, value] = d.call("open_path", Json{{"path", c.path}});
        EXPECT_TRUE(ok) << value;
        EXPECT_EQ(value, Json(nullptr));
        EXPECT_EQ(opener_arguments(out), (std::vector<std::string>{"1", c.operand}));
    }
}

TEST_F(CoreCommands, OpenerThatCannotStartGivesTheSystemText) {
    fs::create_directories(dir / "empty");
    ScopedEnv path("PATH", (dir / "empty").string());
    CommandDispatcher d(registry, state);
    auto [ok, value] = d.call("open_path", Json{{"path", "/tmp"}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, Json("No such file or directory"));
}

TEST_F(CoreCommands, RevealOpensTheFolderWhenNoFileManagerAnswers) {
    auto out = install_fake_opener();
    ScopedEnv path("PATH", (dir / "bin").string());
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    CommandDispatcher d(registry, state);
    auto [ok, value] = d.call("reveal_in_explorer", Json{{"path", (dir / "recordings/show.ts").string()}});
    EXPECT_TRUE(ok) << value;
    EXPECT_EQ(opener_arguments(out), (std::vector<std::string>{"1", (dir / "recordings").string()}));
}

TEST_F(CoreCommands, EmitToAllReachesEveryListenerWithItsPayload) {
    std::vector<std::pair<std::string, Json>> first, second;
    state->events->subscribe([&](const std::string& n, const Json& p) { first.emplace_back(n, p); });
    state->events->subscribe([&](const std::string& n, const Json& p) { second.emplace_back(n, p); });
    CommandDispatcher d(registry, state);

    EXPECT_EQ(d.call("emit_to_all", Json{{"event", "sync:done"}, {"payload", nullptr}}), std::make_pair(true, Json()));
    EXPECT_EQ(d.call("emit_to_all", Json{{"event", "a-b/c_D9"}, {"payload", {{"n", 1}}}}).first, true);
    // Names outside the allowed characters are dropped, the answer is still null.
    for (const char* bad : {"has blank", "", "é", "semi;colon"})
        EXPECT_EQ(d.call("emit_to_all", Json{{"event", bad}, {"payload", 1}}), std::make_pair(true, Json()));

    std::vector<std::pair<std::string, Json>> expected{{"sync:done", nullptr}, {"a-b/c_D9", Json{{"n", 1}}}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    auto missing = d.call("emit_to_all", Json{{"event", "x"}});
    EXPECT_EQ(missing, std::make_pair(false, Json("invalid args `payload` for command `emit_to_all`: command "
                                                  "emit_to_all missing required key payload")));
}

TEST_F(CoreCommands, PlaybackBeatRecordsAndClearsThePlayingKind) {
    CommandDispatcher d(registry, state);
    EXPECT_EQ(d.call("playback_beat", Json{{"kind", "live"}}), std::make_pair(true, Json()));
    EXPECT_EQ(state->playback->current_kind(), std::optional<std::string>("live"));
    EXPECT_EQ(d.call("playback_beat", Json{{"kind", "tv"}}).first, true);
    EXPECT_EQ(state->playback->current_kind(), std::optional<std::string>("other"));
    EXPECT_EQ(d.call("playback_beat", Json{{"kind", nullptr}}), std::make_pair(true, Json()));
    EXPECT_EQ(state->playback->current_kind(), std::nullopt);
    EXPECT_EQ(d.call("playback_beat", Json::object()).first, true);
    EXPECT_EQ(d.call("playback_beat", Json{{"kind", 3}}).first, false);
}

}  // namespace
}  // namespace orvane
