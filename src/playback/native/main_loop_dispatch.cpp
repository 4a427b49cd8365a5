// The module's own loop for runs without a window: one thread, one queue of
// tasks and a list of repeating timers.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "playback/native/main_loop.h"

namespace orvane::native_video {
namespace {

// One thread runs both posted tasks and timers, with all state under mutex_; each callback is
// called with the lock released, so it may post, add a timer or cancel one itself.
class DispatchLoop : public MainLoop, public std::enable_shared_from_this<DispatchLoop> {
public:
    DispatchLoop() : thread_([this] { run(); }) {}

    ~DispatchLoop() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // Joining from its own thread would deadlock, so in that case the thread is detached
        // instead.
        if (std::this_thread::get_id() == thread_.get_id()) {
            thread_.detach();  // dropped by one of its own tasks
        } else {
            thread_.join();
        }
    }

    void post(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(fn));
        }
        wake_.notify_all();
    }

    std::function<void()> every(std::chrono::milliseconds period, std::function<void()> fn) override {
        int id;
        {
            std::lock_guard lock(mutex_);
            id = next_timer_++;
            timers_[id] = Timer{period, Clock::now() + period, std::move(fn)};
        }
        wake_.notify_all();
        // Erasing an id that is already gone does nothing, so calling the canceller twice is
        // harmless.
        return [this, id] {
            std::lock_guard lock(mutex_);
            timers_.erase(id);
        };
    }

    bool on_loop_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::time_point next;
        std::function<void()> fn;
    };

    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // Tasks come first: every queued task runs before any timer is looked at.
            if (!tasks_.empty()) {
                auto task = std::move(tasks_.front());
                tasks_.pop_front();
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            auto now = Clock::now();
            auto due = timers_.end();
            auto wake_at = Clock::time_point::max();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                // The first due timer in id order runs; with timers 1 and 2 both overdue, 1 runs,
                // the loop scans again and then 2 runs.
                if (it->second.next <= now) {
                    due = it;
                    break;
                }
                wake_at = std::min(wake_at, it->second.next);
            }
            if (due != timers_.end()) {
                // The next time is counted from now rather than from the missed time, so a late
                // timer slips instead of firing several times to catch up.
                due->second.next = now + due->second.period;
                auto fn = due->second.fn;  // a copy: the timer may be cancelled while it runs
                lock.unlock();
                fn();
                lock.lock();
                continue;
            }
            // Without timers the thread sleeps until a post, a new timer or the stop notifies it;
            // otherwise it wakes at the earliest timer or on an earlier notify.
            if (wake_at == Clock::time_point::max()) {
                wake_.wait(lock);
            } else {
                wake_.wait_until(lock, wake_at);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::map<int, Timer> timers_;
    int next_timer_ = 1;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace

std::shared_ptr<MainLoop> make_dispatch_loop() { return std::make_shared<DispatchLoop>(); }

}  // namespace orvane::native_video
