#pragma once
// A set of ids behind its own mutex (running imports, running guide refreshes).
#include <mutex>
#include <set>
#include <string>

namespace orvane {

class GuardedSet {
public:
    bool insert(const std::string& id);  // false when already present
    void erase(const std::string& id);
    bool contains(const std::string& id) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> ids_;
};

}  // namespace orvane
