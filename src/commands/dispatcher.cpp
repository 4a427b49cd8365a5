/*
 * Reads command arguments against their specs and runs command handlers, answering each dispatched
 * request through its Reply. dispatch looks a name up in the CommandRegistry. Immediate commands
 * go onto a mutex-guarded queue that one command thread drains in arrival order, while task
 * commands run on the state's runtime or, without one, on a detached thread. Every path ends in
 * Impl::run, which checks the state, calls read_args (which reads each ArgSpec through read_one
 * into an Args map), then calls the handler and turns any exception into an error reply. Jobs keep
 * raw CommandSpec pointers, so the registry must outlive the dispatcher and every task it started.
 */
#include "commands/dispatcher.h"

#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "commands/arg_error_text.h"
#include "core/app_state.h"
#include "core/runtime.h"

namespace orvane {

namespace {

// Marked noreturn so read_integer can end on this call without a return statement.
[[noreturn]] void invalid_type(const Json& found, const char* expected) {
    throw ArgReadError(invalid_type_text(found, expected));
}

void check_string(const Json& v) {
    if (!v.is_string()) invalid_type(v, "a string");
}

void check_bool(const Json& v) {
    if (!v.is_boolean()) invalid_type(v, "a boolean");
}

// Every integer becomes a signed 64-bit Json. A signed value passes unchanged, and an unsigned one
// such as 5 becomes int64 5. 9223372036854775808, one past the int64 maximum, is refused as an
// invalid value. Floats such as 1.5, strings and other values are refused as the wrong type.
Json read_integer(const Json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v;
    if (v.is_number_unsigned()) {
        std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw ArgReadError(invalid_value_text(v, "i64"));
        return Json(static_cast<std::int64_t>(u));
    }
    invalid_type(v, "i64");
}

// Any JSON number, integer or float, is stored as a double, so 3 is read as 3.0.
Json read_number(const Json& v) {
    if (!v.is_number()) invalid_type(v, "f64");
    return Json(v.get<double>());
}

// The array is checked first, then each element; the first non-string element decides the error.
void check_texts(const Json& v) {
    if (!v.is_array()) invalid_type(v, "a sequence");
    for (const auto& item : v) check_string(item);
}

// The first key repeated at or under the member `key` of the argument object.
const std::string* repeated_inside(const ArgRepeats& repeats, const std::string& key) {
    // With no repeats in the request there is nothing to scan.
    if (repeats.empty()) return nullptr;
    // Builds the pointer to the member with the key escaped, e.g. key "a/b" gives "/a~1b".
    const std::string member = (Json::json_pointer() / key).to_string();
    for (const auto& r : repeats)
        if (json_pointer_within(r.object.to_string(), member)) return &r.key;
    return nullptr;
}

// Reads one argument into args; throws ArgReadError with the reason only.
void read_one(const CommandSpec& spec, const ArgSpec& arg, const Json& object, const ArgRepeats& repeats,
              Args& args) {
    // found stays null when the argument object is not an object at all (e.g. null), so every key
    // then counts as missing.
    const Json* found = nullptr;
    if (object.is_object()) {
        auto it = object.find(arg.key);
        if (it != object.end()) found = &*it;
    }
    bool optional = arg.kind == ArgKind::OptText || arg.kind == ArgKind::OptBool || arg.kind == ArgKind::OptInt ||
                    arg.kind == ArgKind::OptNumber || arg.kind == ArgKind::OptValue;
    // An optional given as null is treated like an absent one and is not stored, so the opt_
    // getters return nullopt for both cases.
    if (optional && (found == nullptr || found->is_null())) return;  // absent
    // A required key given as null passes this check and falls through to the kinds. Text, Bool,
    // Int, Number and Texts refuse it, Value stores null, and Record hands null to its reader.
    if (found == nullptr)
        throw ArgReadError(missing_key_text(spec.name, arg.key));
    const Json& v = *found;

    switch (arg.kind) {
    case ArgKind::Text:
    case ArgKind::OptText:
        check_string(v);
        args.set_json(arg.key, v);
        break;
    case ArgKind::Bool:
    case ArgKind::OptBool:
        check_bool(v);
        args.set_json(arg.key, v);
        break;
    case ArgKind::Int:
    case ArgKind::OptInt:
        args.set_json(arg.key, read_integer(v));
        break;
    case ArgKind::Number:
    case ArgKind::OptNumber:
        args.set_json(arg.key, read_number(v));
        break;
    case ArgKind::Texts:
        check_texts(v);
        args.set_json(arg.key, v);
        break;
    case ArgKind::Value:
    case ArgKind::OptValue:
        args.set_json(arg.key, v);
        break;
    case ArgKind::Record:
        if (!arg.reader) throw ArgReadError("no reader for " + arg.key);
        try {
            // The repeat check runs before the reader, so a record whose text named a key twice is
            // refused even if the reader would accept the last value.
            if (arg.repeated_keys == RepeatedKeys::Refused)
                if (const std::string* field = repeated_inside(repeats, arg.key)) throw JsonRepeatedKeyError(*field);
            args.set_record(arg.key, arg.reader(v));
        } catch (const ArgReadError&) {
            throw;
        } catch (const std::exception& e) {
            throw ArgReadError(e.what());
        }
        // The raw JSON is kept as well, so value(key) also works for a record argument.
        args.set_json(arg.key, v);
        break;
    }
}

// Throws out_of_range when a handler asks for a key its spec never declared, or for an optional
// that was absent; run catches it like any other handler exception.
const Json& stored(const std::unordered_map<std::string, Json>& values, const std::string& key) {
    auto it = values.find(key);
    if (it == values.end()) throw std::out_of_range("argument " + key + " was not read");
    return it->second;
}

// The state handed to the commands that take none, when no state exists.
AppState& stateless() {
    // Allocated on first use and never deleted, so no destructor runs for it at exit; every
    // stateless command on every thread shares it.
    static AppState* empty = new AppState();
    return *empty;
}

}  // namespace

// ---- Args ----

std::string Args::text(const std::string& key) const { return stored(values_, key).get<std::string>(); }

// Absent optionals were never stored, so a missing key is the only nullopt case; get still throws
// if the stored value has another type.
std::optional<std::string> Args::opt_text(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second.get<std::string>();
}

bool Args::boolean(const std::string& key) const { return stored(values_, key).get<bool>(); }

std::optional<bool> Args::opt_bool(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second.get<bool>();
}

std::int64_t Args::integer(const std::string& key) const { return stored(values_, key).get<std::int64_t>(); }

std::optional<std::int64_t> Args::opt_int(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second.get<std::int64_t>();
}

double Args::number(const std::string& key) const { return stored(values_, key).get<double>(); }

std::optional<double> Args::opt_number(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second.get<double>();
}

std::vector<std::string> Args::texts(const std::string& key) const {
    return stored(values_, key).get<std::vector<std::string>>();
}

const Json& Args::value(const std::string& key) const { return stored(values_, key); }

std::optional<Json> Args::opt_value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// ---- CommandRegistry ----

void CommandRegistry::add(CommandSpec spec) {
    // Copying the name first keeps the key from referring into spec once spec is moved into the
    // map. Adding a name a second time replaces the earlier spec.
    std::string name = spec.name;
    commands_.insert_or_assign(std::move(name), std::move(spec));
}

const CommandSpec* CommandRegistry::find(std::string_view name) const {
    // Exact, case-sensitive match. The pointer refers into the map and stays valid while that
    // entry is not erased.
    auto it = commands_.find(std::string(name));
    return it == commands_.end() ? nullptr : &it->second;
}

// The order is that of the unordered_map and so is unspecified.
std::vector<std::string> CommandRegistry::names() const {
    std::vector<std::string> out;
    out.reserve(commands_.size());
    for (const auto& [name, spec] : commands_) out.push_back(name);
    return out;
}

// Arguments are read in spec order and reading stops at the first failure; keys of the object that
// no ArgSpec names are ignored.
Args read_args(const CommandSpec& spec, const Json& object, const ArgRepeats& repeats) {
    Args args;
    for (const auto& arg : spec.args) {
        try {
            read_one(spec, arg, object, repeats, args);
        } catch (const ArgReadError& e) {
            // Wraps the bare reason with the argument key and the command name.
            throw ArgReadError(invalid_args_text(arg.key, spec.name, e.what()));
        }
    }
    return args;
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

// ---- CommandDispatcher ----

struct CommandDispatcher::Impl {
    // A queued immediate request. args and repeats are owned copies, so the caller's values may be
    // gone by the time it runs.
    struct Job {
        const CommandSpec* spec;
        Json args;
        ArgRepeats repeats;
        Reply reply;
    };

    const CommandRegistry& registry;
    std::shared_ptr<AppState> state;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    // Set only by the destructor, under mutex.
    bool stopping = false;
    std::thread command_thread;

    Impl(const CommandRegistry& r, std::shared_ptr<AppState> s) : registry(r), state(std::move(s)) {}

    // Reads the arguments, runs the handler and answers exactly once.
    static void run(const std::shared_ptr<AppState>& state, const CommandSpec& spec, const Json& args,
                    const ArgRepeats& repeats, const Reply& reply) {
        bool ok = false;
        Json answer;
        try {
            // A command that takes state refuses to run without it; a command with takes_state
            // false gets the shared stateless() object instead.
            if (spec.takes_state && !state)
                throw std::runtime_error("state not managed for field `state` on command `" + spec.name +
                                         "`. You must call `.manage()` before using this command");
            Args read = read_args(spec, args, repeats);
            answer = spec.handler(state ? *state : stateless(), read);
            ok = true;
        } catch (const std::exception& e) {
            // A std::exception's what() becomes the error text unchanged; anything else thrown
            // becomes "panic".
            answer = e.what();
        } catch (...) {
            answer = "panic";
        }
        // Reply is called after the try block, so an exception thrown by reply itself leaves run
        // instead of producing a second answer.
        reply(ok, std::move(answer));
    }

    void command_loop() {
        name_this_thread("orvane-commands");
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                // Wakes when there is work or a stop. On a stop the queue is drained first,
                // because the loop only ends once the queue is empty.
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;  // stopping, nothing left
                job = std::move(queue.front());
                queue.pop_front();
            }
            // The job runs with the lock released, so dispatch can queue more while a command
            // runs; immediate commands still run one at a time.
            run(state, *job.spec, job.args, job.repeats, job.reply);
        }
    }
};

CommandDispatcher::CommandDispatcher(const CommandRegistry& registry, std::shared_ptr<AppState> state)
    : impl_(std::make_unique<Impl>(registry, std::move(state))) {
    // The destructor joins this thread before impl_ is destroyed, so the raw Impl pointer stays
    // valid for the thread's whole life.
    impl_->command_thread = std::thread([impl = impl_.get()] { impl->command_loop(); });
}

// Queued immediate jobs still run before join returns. Task commands already handed to the runtime
// or to a detached thread are not waited for.
CommandDispatcher::~CommandDispatcher() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->command_thread.joinable()) impl_->command_thread.join();
}

bool CommandDispatcher::dispatch(const std::string& name, Json args, Reply reply, ArgRepeats repeats) {
    const CommandSpec* spec = impl_->registry.find(name);
    // An unknown name calls no reply; the caller must answer itself.
    if (spec == nullptr) return false;

    if (spec->cls == CommandClass::Immediate) {
        {
            std::lock_guard lock(impl_->mutex);
            impl_->queue.push_back({spec, std::move(args), std::move(repeats), std::move(reply)});
        }
        impl_->wake.notify_one();
        return true;
    }

    // The lambda holds its own shared_ptr, which keeps AppState alive while the task runs even
    // after the dispatcher is gone; spec stays a raw pointer into the registry.
    auto task = [state = impl_->state, spec, args = std::move(args), repeats = std::move(repeats),
                 reply = std::move(reply)] { Impl::run(state, *spec, args, repeats, reply); };
    if (impl_->state && impl_->state->runtime) {
        impl_->state->runtime->spawn(std::move(task));
    } else {
        // Without a runtime, each task command gets a thread of its own.
        std::thread(std::move(task)).detach();
    }
    return true;
}

// Runs any command, immediate or task, on the calling thread and outside the queue, so it can
// overlap with the command thread.
std::pair<bool, Json> CommandDispatcher::call(const std::string& name, const Json& args, const ArgRepeats& repeats) {
    const CommandSpec* spec = impl_->registry.find(name);
    // Unlike dispatch, an unknown name is answered with an error pair that carries the not-found
    // text.
    if (spec == nullptr) return {false, Json(command_not_found_text(name))};
    std::pair<bool, Json> result{false, Json()};
    // run calls the reply before it returns, so capturing result by reference is enough.
    Impl::run(impl_->state, *spec, args, repeats, [&](bool ok, Json value) { result = {ok, std::move(value)}; });
    return result;
}

}  // namespace orvane
