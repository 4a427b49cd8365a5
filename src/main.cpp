// Orvane Player: the desktop window when a display is there, else (or with
// --headless) the same core served over HTTP on 127.0.0.1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/setup.h"
#include "jobs/guide_steps.h"
#include "jobs/scheduler.h"
#include "playback/mpv_controller.h"
#include "playback/native_relay.h"
#include "reports/reports.h"
#include "shell/command_line.h"
#include "shell/desktop_shell.h"
#include "shell/headless.h"
#include "shell/window_bounds.h"

namespace {

// A display counts as present when either the X11 or the Wayland variable holds a non-empty value;
// an empty variable counts as unset.
bool has_display() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// One instance per data folder: two would run two schedulers, recorders and
// importers over the same database. Answers the exit status when this start
// must stop here.
std::optional<int> stop_if_taken(bool headless) {
    std::filesystem::path data_dir;
    // Any exception while finding the data folder or taking the lock ends the start with status 1
    // before anything else runs.
    try {
        data_dir = orvane::default_data_dir();
        if (orvane::hold_instance_lock(data_dir)) return std::nullopt;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Orvane Player: %s\n", e.what());
        return 1;
    }
    // Headless, there is no window to bring forward, so a second start is an error.
    if (headless) {
        std::fprintf(stderr,
                     "orvane-player: Orvane Player is already running on the data folder %s; stop it first, or "
                     "give this one another XDG_DATA_HOME\n",
                     data_dir.c_str());
        return 1;
    }
    // On the desktop the running instance's window is raised instead; the message is printed only
    // when raising fails, and the status is 0 in both cases.
    if (!orvane::raise_running_window(data_dir))
        std::fprintf(stderr, "orvane-player: Orvane Player is already running on the data folder %s\n",
                     data_dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const orvane::CommandLine line = orvane::parse_command_line(argc, argv);
    // Help and version print to stdout and end with 0; a command-line mistake prints the mistake
    // and the usage to stderr and ends with 2.
    switch (line.action) {
        case orvane::CommandLine::Action::Help:
            std::fputs(orvane::usage_text().c_str(), stdout);
            return 0;
        case orvane::CommandLine::Action::Version:
            std::printf("%s\n", orvane::version_text().c_str());
            return 0;
        case orvane::CommandLine::Action::Mistake:
            std::fprintf(stderr, "orvane-player: %s\n\n%s", line.mistake.c_str(), orvane::usage_text().c_str());
            return 2;
        case orvane::CommandLine::Action::Run:
            break;
    }
    // Without a display the headless server runs even when headless mode was not asked for.
    const bool headless = line.headless || !has_display();
    // The instance check comes before either mode starts, so a second start stops before it
    // creates a scheduler, recorder or importer.
    if (auto status = stop_if_taken(headless)) return *status;
    if (headless) return orvane::run_headless(argc, argv);

    orvane::CommandRegistry registry;
    orvane::register_commands(registry);
    // The callback receives the shell host and runs the shared set-up, with hooks for the native
    // player, the crash report, the main window and the scheduler.
    return orvane::run_desktop_shell(argc, argv, registry, [](const std::shared_ptr<orvane::ShellHost>& shell) {
        orvane::SetupOptions options;
        options.shell = shell;
        orvane::SetupHooks hooks;
        hooks.attach_native_player = [](const std::shared_ptr<orvane::AppState>& state) {
            orvane::install_native_player(state);
            orvane::install_mpv_controller(*state);
        };
        hooks.start_crash_report = [](const std::shared_ptr<orvane::AppState>& state) {
            orvane::report_pending_crash(state);
        };
        hooks.restore_main_window = [](const std::shared_ptr<orvane::AppState>& state) {
            orvane::restore_main_window(*state);
            std::weak_ptr<orvane::AppState> weak = state;
            // The handler holds only a weak pointer, so it does not keep the AppState alive, and
            // it stops the players only while the state and its mpv controller still exist.
            orvane::install_main_window_handler(state, [weak] {
                if (auto s = weak.lock(); s && s->mpv) orvane::stop_all_players(*s->mpv);
            });
        };
        hooks.start_scheduler = [](const std::shared_ptr<orvane::AppState>& state) {
            // Guide steps are installed before the recorder and the scheduler loop start.
            orvane::install_guide_steps(*state);
            orvane::start_recorder_and_scheduler(state);
        };
        return orvane::setup_app(options, hooks);
    });
}
