#pragma once
// Events pushed to the page. Every transport (desktop window, headless
// server) subscribes; background work emits by name with a JSON payload.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/json.h"

namespace orvane {

class EventHub {
public:
    using Listener = std::function<void(const std::string& name, const Json& payload)>;

    int subscribe(Listener listener);
    // Once it returns, the listener is not called by any later emit. Listeners
    // may subscribe and unsubscribe (themselves included) while being called.
    void unsubscribe(int id);
    // Delivers to every listener on the calling thread; listeners hop threads
    // themselves. Never throws: a listener that throws is skipped (and
    // logged), the others still run.
    void emit(const std::string& name, const Json& payload) noexcept;

private:
    struct Entry {
        Listener listener;
        std::atomic<bool> active{true};
    };
    std::mutex mutex_;
    std::map<int, std::shared_ptr<Entry>> listeners_;
    int next_id_ = 1;
};

}  // namespace orvane
