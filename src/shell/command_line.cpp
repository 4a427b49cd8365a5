/*
 * Turns the program's arguments into a CommandLine and supplies the help and version texts.
 * Arguments are read from left to right. --help or --version returns at once, so arguments after
 * it are never checked. The first bad argument ends parsing with the action Mistake and a message.
 */
#include "shell/command_line.h"

#include <cstdlib>
#include <string_view>

#include "shell/desktop_context.h"

namespace orvane {

namespace {

// Accepts a decimal number from 0 to 65535. strtol leaves end at the first character it did not
// read, so "80x" fails the *end check. An empty value is rejected first because strtol would read
// it as 0 with end already at the terminator.
bool read_port(const std::string& value, int& port) {
    if (value.empty()) return false;
    char* end = nullptr;
    long parsed = std::strtol(value.c_str(), &end, 10);
    if (*end != '\0' || parsed < 0 || parsed > 65535) return false;
    port = static_cast<int>(parsed);
    return true;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    // Records the message and returns a copy of line, so every error return carries the action
    // Mistake and its text.
    auto mistake = [&line](std::string text) {
        line.action = CommandLine::Action::Mistake;
        line.mistake = std::move(text);
        return line;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (arg == "--headless") {
            line.headless = true;
        } else if (arg == "--port" || arg.rfind("--port=", 0) == 0) {
            std::string value;
            if (arg == "--port") {
                // A --port at the end has no value; otherwise the next argument is taken as the
                // value, whatever it looks like.
                if (i + 1 >= argc) return mistake("--port needs a number");
                value = argv[++i];
            } else {
                value = arg.substr(7);
            }
            // When --port is given more than once, the last valid value stays.
            if (!read_port(value, line.port)) return mistake("invalid port: " + value);
        } else {
            // Any other argument, including a bare word, is rejected.
            return mistake("unknown option: " + arg);
        }
    }
    return line;
}

std::string usage_text() {
    return "Usage: orvane-player [--headless [--port N]]\n"
           "\n"
           "Without options, opens the window (when a display is there; otherwise\n"
           "starts as with --headless).\n"
           "\n"
           "  --headless    serve the page and its commands on 127.0.0.1 only and print\n"
           "                ORVANE_HEADLESS_URL=http://127.0.0.1:<port>/?token=<token>\n"
           "  --port N      the port of --headless (default: any free port)\n"
           "  --help        show this text\n"
           "  --version     show the name and version\n"
           "\n"
           "One instance runs per data folder: a second window start brings the\n"
           "running window forward; a second --headless start stops with status 1.\n"
           "\n"
           "Environment:\n"
           "  XDG_DATA_HOME     base of the data folder (default ~/.local/share)\n"
           "  XDG_CONFIG_HOME   base of the user folders file (default ~/.config)\n"
           "  HOME              the home folder\n"
           "  DISPLAY, WAYLAND_DISPLAY\n"
           "                    the display of the window; with neither set, the\n"
           "                    program starts as with --headless\n"
           "  ORVANE_TMDB_BASE_URL, ORVANE_TMDB_IMAGE_BASE_URL,\n"
           "  ORVANE_OPENSUBTITLES_BASE_URL, ORVANE_TVMAZE_BASE_URL,\n"
           "  ORVANE_TRAKT_BASE_URL\n"
           "                    replace the address of a metadata service\n"
           "  ORVANE_REPORT_BASE_URL\n"
           "                    replaces the address of the report and release service\n"
           "  USERPROFILE       base of the folder of the external mpv player's screenshots\n";
}

// The product name and the version, joined by one space.
std::string version_text() {
    return std::string(desktop::kProductName) + " " + std::string(desktop::kAppVersion);
}

}  // namespace orvane
