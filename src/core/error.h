#pragma once
// One error type for the whole core. It carries its chain of causes and
// prints as "outer: cause: cause"; inner steps add context as it passes up.
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane {

class Error : public std::runtime_error {
public:
    explicit Error(std::string message) : std::runtime_error(std::move(message)) {}

    // Wraps a cause with the context of the step that saw it fail.
    static Error context(const std::string& what, const std::exception& cause) {
        return Error(what + ": " + cause.what());
    }
};

}  // namespace orvane
