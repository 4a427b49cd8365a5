#pragma once
// The desktop shell: the window "main" with the page in a WebKit view, the
// bridge from the page to the command dispatcher and the shell's own
// operations, and the events pushed back to the page.
#include <filesystem>
#include <functional>
#include <memory>

namespace orvane {

struct AppState;
class CommandRegistry;
class ShellHost;

// The set-up step: called once on the main thread after the window "main"
// exists and before the page loads. Answers the application state (its
// `shell` member set to the given host) or throws to stop the start.
using DesktopSetup = std::function<std::shared_ptr<AppState>(const std::shared_ptr<ShellHost>& shell)>;

// Runs the window until the application quits; answers the exit code.
//
// Test hooks, off unless their variable is set:
//   ORVANE_DESKTOP_TEST_SCRIPT=<file.js>: once the page has loaded, runs the
//     file's text as the body of an async function in the page, prints one line
//     "ORVANE_TEST_RESULT=<json of its value>" (or "ORVANE_TEST_ERROR=<text>",
//     exit code 3) on stdout and closes the window the way a user would.
//   ORVANE_DESKTOP_TEST_OPENER_LOG=<file>: the opener appends each address it
//     would open to the file instead of starting another program.
// data_dir names the window on the session bus (empty: not claimed).
int run_desktop_shell(int argc, char** argv, const std::filesystem::path& data_dir, const CommandRegistry& registry,
                      DesktopSetup setup);

// Asks the window running on data_dir, over the session bus, to come
// forward. Answers false when no such window answers.
bool raise_running_window(const std::filesystem::path& data_dir);

}  // namespace orvane
