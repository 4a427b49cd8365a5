// Orvane Player: the desktop window when a display is there, else (or with
// --headless) the same core served over HTTP on 127.0.0.1.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/setup.h"
#include "jobs/guide_steps.h"
#include "jobs/scheduler.h"
#include "playback/mpv_controller.h"
#include "playback/native_relay.h"
#include "reports/reports.h"
#include "shell/desktop_shell.h"
#include "shell/headless.h"
#include "shell/window_bounds.h"

namespace {

bool wants_headless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
}

}  // namespace

int main(int argc, char** argv) {
    if (wants_headless(argc, argv)) return orvane::run_headless(argc, argv);

    orvane::CommandRegistry registry;
    orvane::register_commands(registry);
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
            orvane::install_main_window_handler(state, [weak] {
                if (auto s = weak.lock(); s && s->mpv) orvane::stop_all_players(*s->mpv);
            });
        };
        hooks.start_scheduler = [](const std::shared_ptr<orvane::AppState>& state) {
            orvane::install_guide_steps(*state);
            orvane::start_recorder_and_scheduler(state);
        };
        return orvane::setup_app(options, hooks);
    });
}
