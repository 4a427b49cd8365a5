#pragma once
// The program's command line: what it asks for, read before anything else
// runs, and the usage text shown by --help and after a mistake.
#include <string>

namespace orvane {

struct CommandLine {
    enum class Action { Run, Help, Version, Mistake };
    Action action = Action::Run;
    bool headless = false;
    int port = 0;         // 0: any free port
    std::string mistake;  // what was wrong, for Action::Mistake
};

CommandLine parse_command_line(int argc, char** argv);

// The usage text, ending with a line feed.
std::string usage_text();
// "Orvane Player <version>".
std::string version_text();

}  // namespace orvane
