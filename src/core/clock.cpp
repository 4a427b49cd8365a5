// The wall clock for stored times and the monotonic clock for intervals, each
// replaceable by tests.
#include "core/clock.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace orvane {

namespace {

template <typename T>
class Source {
public:
    void set(std::function<T()> fn) {
        std::lock_guard lock(mutex_);
        fn_ = fn ? std::make_shared<std::function<T()>>(std::move(fn)) : nullptr;
        installed_.store(fn_ != nullptr, std::memory_order_release);
    }
    // The installed source, or null; the flag keeps the normal path lock-free.
    std::shared_ptr<std::function<T()>> get() {
        if (!installed_.load(std::memory_order_acquire)) return nullptr;
        std::lock_guard lock(mutex_);
        return fn_;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> installed_{false};
    std::shared_ptr<std::function<T()>> fn_;
};

Source<std::int64_t>& unix_source() {
    static Source<std::int64_t> s;
    return s;
}

Source<MonoClock::time_point>& mono_source() {
    static Source<MonoClock::time_point> s;
    return s;
}

}  // namespace

std::int64_t unix_seconds(std::chrono::system_clock::time_point t) {
    // floor, not duration_cast: a time just before a full second belongs to
    // the second that began, also before 1970.
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::int64_t now_unix() {
    if (auto fn = unix_source().get()) return (*fn)();
    return unix_seconds(std::chrono::system_clock::now());
}

MonoClock::time_point mono_now() {
    if (auto fn = mono_source().get()) return (*fn)();
    return MonoClock::now();
}

void set_unix_clock_for_tests(std::function<std::int64_t()> source) { unix_source().set(std::move(source)); }

void set_mono_clock_for_tests(std::function<MonoClock::time_point()> source) {
    mono_source().set(std::move(source));
}

}  // namespace orvane
