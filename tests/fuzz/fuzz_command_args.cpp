// The arguments of every command of the real table, read from a command
// call as the headless server receives it. The first byte picks the command
// when the call names none that exists.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "fuzz_input.h"
#include "shell/headless_routes.h"

using namespace orvane;

namespace {

struct Table {
    CommandRegistry registry;
    std::vector<std::string> names;
    Table() {
        register_commands(registry);
        names = registry.names();
        std::sort(names.begin(), names.end());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Table table;
    auto [which, rest] = fuzz::choose(fuzz::as_text(data, size), static_cast<unsigned>(table.names.size()));
    auto call = read_ipc_call(rest);
    if (std::holds_alternative<std::string>(call)) return 0;
    const IpcCall& ipc = std::get<IpcCall>(call);
    const CommandSpec* spec = table.registry.find(ipc.cmd);
    if (spec == nullptr) spec = table.registry.find(table.names[which]);
    try {
        read_args(*spec, ipc.args, ipc.repeats);
    } catch (const ArgReadError&) {
        // Answered to the page as the command's error.
    }
    return 0;
}
