/*
 * Registers every command in its own registry and builds a dispatcher on the fake app's shared
 * state, so tests call commands by name with JSON arguments. ok expects a call to succeed and
 * returns its value, and error expects a call to fail and returns its message.
 */
#pragma once
// The guide commands driven through the real dispatcher on a real database.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "fakes/test_app.h"

namespace orvane::testing {

class GuideCommands {
public:
    GuideCommands() {
        register_commands(registry);
        dispatcher = std::make_unique<CommandDispatcher>(registry, app.shared_state());
    }
    Json ok(const std::string& name, const Json& args) {
        auto [good, value] = dispatcher->call(name, args);
        EXPECT_TRUE(good) << name << ": " << value.dump();
        return value;
    }
    std::string error(const std::string& name, const Json& args) {
        auto [good, value] = dispatcher->call(name, args);
        EXPECT_FALSE(good) << name << " answered " << value.dump();
        // A string error comes back as is, and any other JSON value comes back as its dump, so
        // callers can search it for text.
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    fake::TestApp app;
    CommandRegistry registry;
    // Declared last, so it is destroyed before the registry and the app it was built from.
    std::unique_ptr<CommandDispatcher> dispatcher;
};

}  // namespace orvane::testing
