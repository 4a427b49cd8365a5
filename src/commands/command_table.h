#pragma once
#include "commands/dispatcher.h"

namespace orvane {

// Registers every command of the program (one line each in command_table.cpp).
void register_commands(CommandRegistry& registry);

}  // namespace orvane
