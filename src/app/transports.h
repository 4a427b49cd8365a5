#pragma once
// The two ways the program runs, each wiring the core to one transport.
namespace orvane {

class CommandRegistry;

// `orvane-player --headless [--port N]`: sets up the core, serves the page
// and the commands on 127.0.0.1 until SIGINT or SIGTERM; answers the exit status.
int run_headless(int argc, char** argv);

// The desktop window with the page, the video view and the commands.
int run_desktop(int argc, char** argv);

}  // namespace orvane
