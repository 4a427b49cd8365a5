/*
 * Wraps a string set in one mutex, so insert works as an atomic claim: of two callers inserting
 * the same id, only one gets true.
 */
#include "core/guarded_set.h"

namespace orvane {

bool GuardedSet::insert(const std::string& id) {
    std::lock_guard lock(mutex_);
    return ids_.insert(id).second;
}

void GuardedSet::erase(const std::string& id) {
    std::lock_guard lock(mutex_);
    ids_.erase(id);
}

bool GuardedSet::contains(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return ids_.count(id) > 0;
}

}  // namespace orvane
