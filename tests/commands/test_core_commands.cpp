/*
 * Runs the four core commands through a CommandDispatcher over a registry filled by
 * register_commands and a shared AppState that holds events, a runtime and a playback beat.
 * open_path and reveal_in_explorer are run with PATH set to a folder holding a fake xdg-open that
 * writes its arguments to a file, which the test polls. Accepted paths must reach the opener as
 * one folder argument. Paths outside the data folder, the chosen recordings folder and the stored
 * recordings must be refused with one fixed text. emit_to_all is checked through two subscribers,
 * and playback_beat through the beat's current kind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/command_table.h"
#include "commands/core_commands.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/db.h"
#include "core/runtime.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"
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
        // The script writes a .tmp file and then moves it into place, so out exists only once it
        // holds every argument.
        fs::path out = dir / "opener.out";
        write_program(dir / "bin/xdg-open", "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                                 out.string() + ".tmp' && /bin/mv '" + out.string() + ".tmp' '" +
                                                 out.string() + "'\n");
        return out;
    }

    std::vector<std::string> opener_arguments(const fs::path& out) {
        // Waits up to 500 × 10 ms = 5 s for the opener's output to appear.
        for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
        return read_lines(out);
    }

    // The data folder and a chosen recordings folder holding one file.
    void use_data_and_recordings_folders() {
        fs::create_directories(dir / "data");
        testing::write_file(dir / "recordings" / "show.ts", "ts");
        state->data_dir = dir / "data";
        Settings settings;
        // The recordings folder is set in the settings, and the settings file lives in the data
        // folder.
        settings.recording.directory = (dir / "recordings").string();
        state->settings =
            std::make_shared<SettingsStore>(dir / "data" / "settings.json", settings, make_memory_credential_store());
    }

    // Names that are no place the program shows: options, addresses,
    // relative names, other folders, and ways out of the
    // shown folders through "..", a link or a look-alike name.
    std::vector<std::string> refused_paths() {
        fs::create_directories(dir / "recordings-other");
        // The "escape" link inside recordings leads to /etc. "recordings-other" shares the
        // recordings folder's name as a prefix, so only a comparison of whole path parts refuses
        // it.
        fs::create_symlink("/etc", dir / "recordings" / "escape");
        return {"",
                "-R",
                "--help",
                "data",
                "http://127.0.0.1:9/x",
                "file:///etc",
                "$(touch pwned)",
                "/etc",
                "/etc/passwd",
                "/",
                (dir / "recordings" / ".." / "bin").string(),
                (dir / "recordings" / "escape").string(),
                (dir / "recordings-other").string(),
                (dir / "bin" / "xdg-open").string()};
    }

    // Every refused path must give exactly this text.
    static constexpr const char* kRefused =
        "Chemin refusé : seuls le dossier des données, le dossier des enregistrements et leurs fichiers peuvent être "
        "ouverts";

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
    // All four commands are Immediate. Only playback_beat is given the state.
    EXPECT_TRUE(registry.find("playback_beat")->takes_state);
    EXPECT_FALSE(registry.find("emit_to_all")->takes_state);
}

TEST_F(CoreCommands, OpenPathOpensOnlyTheDataAndRecordingsFolders) {
    auto out = install_fake_opener();
    ScopedEnv path("PATH", (dir / "bin").string());
    use_data_and_recordings_folders();
    // A folder name holding quotes and a $(...) must reach the opener as one argument and must not
    // be run.
    const fs::path odd = dir / "recordings" / "with 'quotes' and $(touch pwned)";
    fs::create_directories(odd);
    CommandDispatcher d(registry, state);

    // data/m3u is created inside the loop, showing that a folder below the data folder is
    // accepted.
    for (const fs::path& folder : {dir / "data", dir / "recordings", odd, dir / "data" / "m3u"}) {
        SCOPED_TRACE(folder);
        fs::create_directories(folder);
        fs::remove(out);
        auto [ok, value] = d.call("open_path", Json{{"path", folder.string()}});
        EXPECT_TRUE(ok) << value;
        EXPECT_EQ(value, Json(nullptr));
        // "1" is the opener's argument count ($#): the folder arrives as exactly one argument.
        EXPECT_EQ(opener_arguments(out), (std::vector<std::string>{"1", folder.string()}));
    }
    EXPECT_FALSE(fs::exists(dir / "bin" / "pwned"));

    fs::remove(out);
    for (const std::string& refused : refused_paths()) {
        SCOPED_TRACE(refused);
        auto [ok, value] = d.call("open_path", Json{{"path", refused}});
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, Json(kRefused));
    }
    // A missing path inside the recordings folder is not refused; it gets its own "Introuvable"
    // text naming the path.
    EXPECT_EQ(d.call("open_path", Json{{"path", (dir / "recordings" / "missing").string()}}).second,
              Json("Introuvable : " + (dir / "recordings" / "missing").string()));
    // A recording's file is shown, never opened.
    EXPECT_FALSE(d.call("open_path", Json{{"path", (dir / "recordings" / "show.ts").string()}}).first);
    // The pause gives any late opener time to write, so an absent out means no refused call ever
    // started it.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CoreCommands, OpenerThatCannotStartGivesTheSystemText) {
    fs::create_directories(dir / "empty");
    ScopedEnv path("PATH", (dir / "empty").string());
    use_data_and_recordings_folders();
    CommandDispatcher d(registry, state);
    auto [ok, value] = d.call("open_path", Json{{"path", (dir / "data").string()}});
    EXPECT_FALSE(ok);
    // With no opener on PATH, the error is the system's text for a missing file.
    EXPECT_EQ(value, Json("No such file or directory"));
}

TEST_F(CoreCommands, RevealShowsOnlyRecordingsAndTheProgramsFiles) {
    auto out = install_fake_opener();
    ScopedEnv path("PATH", (dir / "bin").string());
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    use_data_and_recordings_folders();
    // A recording kept in a folder the user chose earlier.
    fs::create_directories(dir / "old");
    testing::write_file(dir / "old" / "earlier.ts", "ts");
    state->db = open_database(dir / "data" / "korvalink.sqlite");
    // Only r1's stored output_path makes the folder "old" acceptable.
    state->db->lock()->exec(
        "INSERT INTO recordings(id, channel_name, title, stream_url, output_path, status, created_at) "
        "VALUES('r1', 'C', 'T', 'http://h/s', '" + (dir / "old" / "earlier.ts").string() + "', 'completed', 1)");
    CommandDispatcher d(registry, state);

    struct Shown {
        fs::path item;
        fs::path folder;
    };
    for (const Shown& c : {Shown{dir / "recordings" / "show.ts", dir / "recordings"},
                           Shown{dir / "old" / "earlier.ts", dir / "old"},
                           Shown{dir / "data" / "korvalink.sqlite", dir / "data"}}) {
        SCOPED_TRACE(c.item);
        fs::remove(out);
        auto [ok, value] = d.call("reveal_in_explorer", Json{{"path", c.item.string()}});
        EXPECT_TRUE(ok) << value;
        // Revealing an item opens its containing folder, passed as one argument.
        EXPECT_EQ(opener_arguments(out), (std::vector<std::string>{"1", c.folder.string()}));
    }

    fs::remove(out);
    testing::write_file(dir / "old" / "other.ts", "ts");
    std::vector<std::string> refused = refused_paths();
    // other.ts sits in that same folder but is refused, so a recording is accepted by its exact
    // stored file, not by its folder.
    refused.push_back((dir / "old" / "other.ts").string());
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        auto [ok, value] = d.call("reveal_in_explorer", Json{{"path", path}});
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, Json(kRefused));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CoreCommands, EmitToAllReachesEveryListenerWithItsPayload) {
    std::vector<std::pair<std::string, Json>> first, second;
    state->events->subscribe([&](const std::string& n, const Json& p) { first.emplace_back(n, p); });
    state->events->subscribe([&](const std::string& n, const Json& p) { second.emplace_back(n, p); });
    CommandDispatcher d(registry, state);

    EXPECT_EQ(d.call("emit_to_all", Json{{"event", "sync:done"}, {"payload", nullptr}}), std::make_pair(true, Json()));
    // Names may hold '-', '/', '_', ':' and digits.
    EXPECT_EQ(d.call("emit_to_all", Json{{"event", "a-b/c_D9"}, {"payload", {{"n", 1}}}}).first, true);
    // Names outside the allowed characters are dropped, the answer is still null.
    for (const char* bad : {"has blank", "", "é", "semi;colon"})
        EXPECT_EQ(d.call("emit_to_all", Json{{"event", bad}, {"payload", 1}}), std::make_pair(true, Json()));

    std::vector<std::pair<std::string, Json>> expected{{"sync:done", nullptr}, {"a-b/c_D9", Json{{"n", 1}}}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    auto missing = d.call("emit_to_all", Json{{"event", "x"}});
    // A missing payload is refused with a text naming both the key and the command.
    EXPECT_EQ(missing, std::make_pair(false, Json("invalid args `payload` for command `emit_to_all`: command "
                                                  "emit_to_all missing required key payload")));
}

TEST_F(CoreCommands, PlaybackBeatRecordsAndClearsThePlayingKind) {
    CommandDispatcher d(registry, state);
    EXPECT_EQ(d.call("playback_beat", Json{{"kind", "live"}}), std::make_pair(true, Json()));
    EXPECT_EQ(state->playback->current_kind(), std::optional<std::string>("live"));
    // A kind other than "live" is recorded as "other".
    EXPECT_EQ(d.call("playback_beat", Json{{"kind", "tv"}}).first, true);
    EXPECT_EQ(state->playback->current_kind(), std::optional<std::string>("other"));
    EXPECT_EQ(d.call("playback_beat", Json{{"kind", nullptr}}), std::make_pair(true, Json()));
    // A null kind clears the recorded kind.
    EXPECT_EQ(state->playback->current_kind(), std::nullopt);
    EXPECT_EQ(d.call("playback_beat", Json::object()).first, true);
    // A missing kind is accepted, but a number is refused.
    EXPECT_EQ(d.call("playback_beat", Json{{"kind", 3}}).first, false);
}

}  // namespace
}  // namespace orvane
