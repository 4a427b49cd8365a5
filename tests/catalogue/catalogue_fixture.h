#pragma once
// A real application state with a small catalogue written by SQL, and the
// command dispatcher with every command of the program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "fakes/test_app.h"
#include "settings/settings_store.h"

namespace orvane::testing {

class CatalogueTest : public ::testing::Test {
protected:
    CatalogueTest() {
        register_commands(registry);
        dispatcher = std::make_unique<CommandDispatcher>(registry, app.shared_state());
    }

    // Answers the command's value; fails the test on an error answer.
    Json call(const std::string& name, const Json& args) {
        auto [ok, value] = dispatcher->call(name, args);
        EXPECT_TRUE(ok) << name << " failed: " << value.dump();
        return value;
    }
    // The error text of a command expected to fail.
    std::string error(const std::string& name, const Json& args) {
        auto [ok, value] = dispatcher->call(name, args);
        EXPECT_FALSE(ok) << name << " answered " << value.dump();
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    // Channel rows: (id suffix, name, category, seq, adult, archive).
    struct Ch {
        std::string id, name;
        std::optional<std::string> category;
        int seq = 0;
        int adult = 0;
        int archive = 0;
    };
    void add_channels(const std::string& playlist, const std::vector<Ch>& rows);

    // Which profile is active; a kids profile hides adult items.
    void use_profile(const std::string& id, bool kids = false);
    // The parental lock that hides adult content while closed.
    void lock_adult_content();

    static std::vector<std::string> ids(const Json& page);

    fake::TestApp app;
    CommandRegistry registry;
    std::unique_ptr<CommandDispatcher> dispatcher;
};

}  // namespace orvane::testing
