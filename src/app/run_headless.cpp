// The headless transport wired to the core: the set-up step, the command
// table and the HTTP server, stopped by SIGINT or SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/setup.h"
#include "app/transports.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "jobs/jobs_state.h"
#include "jobs/scheduler.h"
#include "core/log.h"
#include "playback/mpv_controller.h"
#include "playback/native_relay.h"
#include "reports/reports.h"
#include "shell/headless.h"

namespace orvane {
namespace {

int g_stop_pipe[2] = {-1, -1};

void request_stop(int sig) {
    int saved = errno;
    char byte = static_cast<char>(sig);
    [[maybe_unused]] ssize_t n = ::write(g_stop_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int run_headless(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        if (arg == "--port" && i + 1 < argc) {
            value = argv[++i];
        } else if (arg.rfind("--port=", 0) == 0) {
            value = arg.substr(7);
        } else {
            continue;
        }
        char* end = nullptr;
        long parsed = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535) {
            std::fprintf(stderr, "orvane-player: invalid port: %s\n", value.c_str());
            return 2;
        }
        port = static_cast<int>(parsed);
    }

    // SIGINT and SIGTERM only wake the main thread, whichever thread the
    // kernel hands them to; the stop itself runs there.
    if (::pipe2(g_stop_pipe, O_CLOEXEC) != 0) {
        std::perror("orvane-player: pipe");
        return 1;
    }
    struct sigaction on_stop{};
    on_stop.sa_handler = request_stop;
    sigemptyset(&on_stop.sa_mask);
    ::sigaction(SIGINT, &on_stop, nullptr);
    ::sigaction(SIGTERM, &on_stop, nullptr);

    std::shared_ptr<AppState> state;
    try {
        // The headless transport has no window: the video module only gets
        // its event relay and plays with dummy outputs when asked.
        SetupHooks hooks;
        hooks.attach_native_player = [](const std::shared_ptr<AppState>& s) {
            install_native_player(s);
            install_mpv_controller(*s);
        };
        hooks.start_crash_report = [](const std::shared_ptr<AppState>& s) { report_pending_crash(s); };
        hooks.start_scheduler = [](const std::shared_ptr<AppState>& s) {
            jobs_state(*s).guide_steps = true;
            start_recorder_and_scheduler(s);
        };
        state = setup_app(SetupOptions{}, hooks);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Orvane Player: %s\n", e.what());
        return 1;
    }

    CommandRegistry registry;
    register_commands(registry);
    CommandDispatcher dispatcher(registry, state);
    HeadlessOptions server_options;
    server_options.port = port;
    HeadlessServer server(dispatcher, state->events, server_options);
    try {
        server.start();
    } catch (const std::exception& e) {
        log::error(log::kCore, e.what());
        std::fprintf(stderr, "error while running Orvane Player: %s\n", e.what());
        return 1;
    }
    log::info(log::kCore, "headless server on http://127.0.0.1:" + std::to_string(server.port()) + "/");
    std::printf("ORVANE_HEADLESS_URL=%s\n", server.url().c_str());
    std::fflush(stdout);

    char signal_byte = 0;
    while (::read(g_stop_pipe[0], &signal_byte, 1) < 0 && errno == EINTR) {
    }
    log::info(log::kCore, "headless server stopping");
    server.stop();
    // The database, the log and any task still running end with the process;
    // waiting for a task stuck on the network would only delay the stop.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace orvane
