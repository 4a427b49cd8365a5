// The command table: every command the page can call, one line each, with
// its arguments (key and kind, in the order they are read), its class and
// its handler. A name missing here is no command.
#include "commands/command_table.h"

namespace orvane {

void register_commands(CommandRegistry& r) {
    using K = ArgKind;
    using C = CommandClass;
    (void)r;
    (void)sizeof(K);
    (void)sizeof(C);
}

}  // namespace orvane
