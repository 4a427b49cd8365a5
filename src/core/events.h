#pragma once
// Events pushed to the page. Every transport (desktop window, headless
// server) subscribes; background work emits by name with a JSON payload.
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/json.h"

namespace orvane {

class EventHub {
public:
    using Listener = std::function<void(const std::string& name, const Json& payload)>;

    int subscribe(Listener listener);
    void unsubscribe(int id);
    // Delivers to every listener on the calling thread; listeners hop threads themselves.
    void emit(const std::string& name, const Json& payload);

private:
    std::mutex mutex_;
    std::map<int, Listener> listeners_;
    int next_id_ = 1;
};

}  // namespace orvane
