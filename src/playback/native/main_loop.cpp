/*
 * run_sync, shared by every loop kind, posts a task that runs fn and fulfils a promise, then
 * blocks on its future, so any exception from fn is rethrown in the caller.
 */
#include "playback/native/main_loop.h"

#include <exception>
#include <future>

namespace orvane::native_video {

void MainLoop::run_sync(const std::function<void()>& fn) {
    if (on_loop_thread()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto result = done.get_future();
    post([&fn, &done] {
        try {
            fn();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

}  // namespace orvane::native_video
