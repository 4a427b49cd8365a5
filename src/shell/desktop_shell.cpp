#include "shell/desktop_shell.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_identity.h"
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

// The bus name of the window of one data folder: two data folders keep two
// windows apart, one folder has one window.
std::string presence_name(const std::filesystem::path& data_dir) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : data_dir.string()) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(kAppIdentifier) + ".w" + hex;
}

void on_presence_activate(GApplication*, gpointer window) {
    if (auto* widget = static_cast<GtkWidget*>(window)) gtk_window_present(GTK_WINDOW(widget));
}

// Claims the window's bus name so that a later start can bring it forward.
// Without a session bus there is nothing to claim; the data folder lock
// still keeps a second start out.
GApplication* claim_presence(GtkWidget* window, const std::filesystem::path& data_dir) {
    if (data_dir.empty()) return nullptr;
    GApplication* app = g_application_new(presence_name(data_dir).c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "activate", G_CALLBACK(on_presence_activate), window);
    if (!g_application_register(app, nullptr, nullptr) || g_application_get_is_remote(app)) {
        g_object_unref(app);
        return nullptr;
    }
    return app;
}

}  // namespace

bool raise_running_window(const std::filesystem::path& data_dir) {
    GApplication* app = g_application_new(presence_name(data_dir).c_str(), G_APPLICATION_DEFAULT_FLAGS);
    bool raised = false;
    if (g_application_register(app, nullptr, nullptr) && g_application_get_is_remote(app)) {
        g_application_activate(app);
        if (GDBusConnection* bus = g_application_get_dbus_connection(app))
            raised = g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    g_object_unref(app);
    return raised;
}

int run_desktop_shell(int argc, char** argv, const std::filesystem::path& data_dir, const CommandRegistry& registry,
                      DesktopSetup setup) {
    const std::vector<std::string> original_args(argv, argv + argc);
    prefer_x11_backend();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "error while running Orvane Player: cannot open the display\n");
        return 1;
    }
    auto window = std::make_shared<desktop::DesktopWindow>();
    window->build();
    GApplication* presence = claim_presence(static_cast<GtkWidget*>(window->native_window()), data_dir);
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
    if (presence) g_object_unref(presence);
    if (restart) restart_process(original_args);
    return code;
}

}  // namespace orvane
