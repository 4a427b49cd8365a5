#pragma once
// The command dispatcher: finds a command by its exact name, reads its
// arguments by kind, and runs it at once (immediate, on the one command
// thread, in arrival order) or as a task on the worker pool.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.h"

namespace orvane {

struct AppState;

enum class ArgKind { Text, OptText, Bool, OptBool, Int, OptInt, Number, OptNumber, Texts, Value, OptValue, Record };

// Reads a record argument; throws ArgReadError with the reader's reason.
using RecordReader = std::function<std::any(const Json&)>;

struct ArgReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a record argument makes of an object inside it that names a key
// twice: a record is unreadable then, unless it is read as a whole document
// whose last value wins (as the settings are).
enum class RepeatedKeys { Refused, LastWins };

struct ArgSpec {
    std::string key;
    ArgKind kind;
    RecordReader reader = nullptr;
    RepeatedKeys repeated_keys = RepeatedKeys::Refused;  // for ArgKind::Record
};

// Where the request's text named a key twice, relative to the argument
// object (parse_json_noting_repeats, json_repeats_within). The object itself
// and free JSON values keep the last value; only record arguments refuse.
using ArgRepeats = std::vector<JsonRepeatedKey>;

// Arguments already read and checked against their specs.
class Args {
public:
    std::string text(const std::string& key) const;
    std::optional<std::string> opt_text(const std::string& key) const;
    bool boolean(const std::string& key) const;
    std::optional<bool> opt_bool(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    std::optional<std::int64_t> opt_int(const std::string& key) const;
    double number(const std::string& key) const;
    std::optional<double> opt_number(const std::string& key) const;
    std::vector<std::string> texts(const std::string& key) const;
    const Json& value(const std::string& key) const;
    std::optional<Json> opt_value(const std::string& key) const;
    template <typename T>
    const T& record(const std::string& key) const {
        return std::any_cast<const T&>(records_.at(key));
    }

    void set_json(const std::string& key, Json value) { values_[key] = std::move(value); }
    void set_record(const std::string& key, std::any value) { records_[key] = std::move(value); }

private:
    std::unordered_map<std::string, Json> values_;  // absent optionals are not stored
    std::unordered_map<std::string, std::any> records_;
};

enum class CommandClass { Immediate, Task };

// A handler answers its JSON value or throws (Error or any std::exception):
// the exception's text is the command's error text, unchanged.
using Handler = std::function<Json(AppState& state, const Args& args)>;

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;
    CommandClass cls;
    Handler handler;
    bool takes_state = true;  // false for the four commands that take no state
};

class CommandRegistry {
public:
    void add(CommandSpec spec);
    const CommandSpec* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::unordered_map<std::string, CommandSpec> commands_;
};

// Reads the arguments of spec from the object; throws ArgReadError carrying
// the full "invalid args ..." text.
Args read_args(const CommandSpec& spec, const Json& object, const ArgRepeats& repeats = {});

// "Command {} not found": the transports' answer when dispatch returns false.
std::string command_not_found_text(std::string_view name);

// Answered exactly once: ok with the value, or not ok with the error text.
using Reply = std::function<void(bool ok, Json value)>;

class CommandDispatcher {
public:
    CommandDispatcher(const CommandRegistry& registry, std::shared_ptr<AppState> state);
    ~CommandDispatcher();

    // False when name is no command (the transport answers "Command {} not found").
    bool dispatch(const std::string& name, Json args, Reply reply, ArgRepeats repeats = {});

    // Runs a request to its end on the calling thread (tests, tools).
    std::pair<bool, Json> call(const std::string& name, const Json& args, const ArgRepeats& repeats = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
