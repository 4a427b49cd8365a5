// Orvane Player: the desktop window when a display is there, else (or with
// --headless) the same core served over HTTP on 127.0.0.1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/setup.h"
#include "app/transports.h"
#include "shell/command_line.h"
#include "shell/desktop_shell.h"

namespace {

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
    try {
        data_dir = orvane::default_data_dir();
        if (orvane::hold_instance_lock(data_dir)) return std::nullopt;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Orvane Player: %s\n", e.what());
        return 1;
    }
    if (headless) {
        std::fprintf(stderr,
                     "orvane-player: Orvane Player is already running on the data folder %s; stop it first, or "
                     "give this one another XDG_DATA_HOME\n",
                     data_dir.c_str());
        return 1;
    }
    if (!orvane::raise_running_window(data_dir))
        std::fprintf(stderr, "orvane-player: Orvane Player is already running on the data folder %s\n",
                     data_dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const orvane::CommandLine line = orvane::parse_command_line(argc, argv);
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
    const bool headless = line.headless || !has_display();
    if (auto status = stop_if_taken(headless)) return *status;
    if (headless) return orvane::run_headless(argc, argv);
    return orvane::run_desktop(argc, argv);
}
