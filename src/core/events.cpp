// Listeners are called outside the hub's lock, so one may subscribe or
// unsubscribe (itself included) or emit again while it runs.
#include "core/events.h"

#include <exception>
#include <vector>

#include "core/log.h"

namespace orvane {

int EventHub::subscribe(Listener listener) {
    auto entry = std::make_shared<Entry>();
    entry->listener = std::move(listener);
    std::lock_guard lock(mutex_);
    const int id = next_id_++;
    listeners_.emplace(id, std::move(entry));
    return id;
}

void EventHub::unsubscribe(int id) {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    it->second->active = false;
    listeners_.erase(it);
}

void EventHub::emit(const std::string& name, const Json& payload) noexcept {
    std::vector<std::shared_ptr<Entry>> targets;
    try {
        std::lock_guard lock(mutex_);
        targets.reserve(listeners_.size());
        for (const auto& [id, entry] : listeners_) targets.push_back(entry);
    } catch (...) {
        return;  // out of memory: the event is lost, the caller goes on
    }
    for (const auto& entry : targets) {
        if (!entry->active) continue;
        try {
            entry->listener(name, payload);
        } catch (const std::exception& e) {
            log::warn(log::kCore, "event " + name + " not delivered: " + e.what());
        } catch (...) {
            log::warn(log::kCore, "event " + name + " not delivered");
        }
    }
}

}  // namespace orvane
