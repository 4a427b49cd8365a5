#pragma once
// The thread the video module lives on. Every method, engine notification and
// timer of the module runs there; other threads hop onto it. Two kinds: the
// GTK main loop of the desktop window, and a dispatch thread of our own for
// headless runs and tests without a window.
#include <chrono>
#include <functional>
#include <memory>

namespace orvane::native_video {

class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Queues fn to run on the loop's thread, in order of posting.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn every period on the loop's thread until the answer is called
    // (the answer must itself be called on the loop's thread).
    virtual std::function<void()> every(std::chrono::milliseconds period, std::function<void()> fn) = 0;
    virtual bool on_loop_thread() const = 0;

    // Runs fn on the loop's thread and waits for it; inline when already there.
    // Exceptions thrown by fn reach the caller.
    void run_sync(const std::function<void()>& fn);
};

// The GTK default main context, run by the process's initial thread.
std::shared_ptr<MainLoop> make_gtk_main_loop();

// A thread of our own with a task queue and timers; it stops and joins when
// the last reference is dropped.
std::shared_ptr<MainLoop> make_dispatch_loop();

}  // namespace orvane::native_video
