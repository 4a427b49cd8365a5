// The desktop transport wired to the core: the window, then the set-up step
// with the video module and the window's saved bounds.
#include <exception>
#include <filesystem>
#include <memory>

#include "app/setup.h"
#include "app/transports.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "jobs/jobs_state.h"
#include "jobs/scheduler.h"
#include "playback/mpv_controller.h"
#include "playback/native_relay.h"
#include "reports/reports.h"
#include "shell/desktop_shell.h"
#include "shell/window_bounds.h"

namespace orvane {

// Registers the command table, resolves the data folder and hands the shell a callback that runs
// the set-up with the shell's host; the state the callback returns is the one the shell uses. If
// default_data_dir throws, data_dir stays empty.
int run_desktop(int argc, char** argv) {
    CommandRegistry registry;
    register_commands(registry);
    std::filesystem::path data_dir;
    try {
        data_dir = default_data_dir();
    } catch (const std::exception&) {
        // the set-up step reports the missing data folder
    }
    return run_desktop_shell(argc, argv, data_dir, registry, [](const std::shared_ptr<ShellHost>& shell) {
        SetupOptions options;
        options.shell = shell;
        SetupHooks hooks;
        hooks.attach_native_player = [](const std::shared_ptr<AppState>& state) {
            install_native_player(state);
            install_mpv_controller(*state);
        };
        hooks.start_crash_report = [](const std::shared_ptr<AppState>& state) { report_pending_crash(state); };
        hooks.restore_main_window = [](const std::shared_ptr<AppState>& state) {
            restore_main_window(*state);
            // The handler holds only a weak pointer, so it does not keep the state alive. Once the
            // state is gone or has no mpv controller, the handler does nothing.
            std::weak_ptr<AppState> weak = state;
            install_main_window_handler(state, [weak] {
                if (auto s = weak.lock(); s && s->mpv) stop_all_players(*s->mpv);
            });
        };
        hooks.start_scheduler = [](const std::shared_ptr<AppState>& s) {
            // guide_steps is set before start_recorder_and_scheduler is called.
            jobs_state(*s).guide_steps = true;
            start_recorder_and_scheduler(s);
        };
        return setup_app(options, hooks);
    });
}

}  // namespace orvane
