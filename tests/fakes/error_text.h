#pragma once
// The text of the error a call throws, or "(no error)".
#include <exception>
#include <functional>
#include <string>

namespace orvane::fake {

inline std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace orvane::fake
