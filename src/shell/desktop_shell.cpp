#include "shell/desktop_shell.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "shell/desktop_window.h"

namespace orvane {

namespace {

// libVLC 3 can only draw into X11 child windows: under Wayland run through XWayland.
void prefer_x11_backend() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if ((wayland && *wayland) || (session && std::strcmp(session, "wayland") == 0)) setenv("GDK_BACKEND", "x11", 1);
}

[[noreturn]] void restart_process(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv("/proc/self/exe", argv.data());
    std::perror("restart");
    std::_Exit(1);
}

}  // namespace

int run_desktop_shell(int argc, char** argv, const CommandRegistry& registry, DesktopSetup setup) {
    const std::vector<std::string> original_args(argv, argv + argc);
    prefer_x11_backend();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "error while running Orvane Player: cannot open the display\n");
        return 1;
    }
    auto window = std::make_shared<desktop::DesktopWindow>();
    window->build();
    std::shared_ptr<AppState> state;
    try {
        state = setup ? setup(window) : nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Orvane Player: %s\n", e.what());
        return 1;
    }
    window->start(registry, state);
    gtk_main();
    const int code = window->finish();
    const bool restart = window->restart_requested();
    window.reset();
    if (restart) restart_process(original_args);
    return code;
}

}  // namespace orvane
