#pragma once
// The task runtime: a worker pool for commands and tasks, a blocking pool for
// long database writes, and timers. One per process, owned by AppState.
// The worker pool starts more threads than its base count while all are
// busy, so tasks that wait on the network do not hold up the others.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace orvane {

class Runtime {
public:
    Runtime(std::size_t workers, std::size_t blocking_threads);
    ~Runtime();  // stops the pools; running tasks finish first
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> task);

    // Runs task on the worker pool after delay. The answer cancels it when called.
    std::function<void()> after(std::chrono::milliseconds delay, std::function<void()> task);

    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Names the calling thread (shown by debuggers and ps): at most 15 bytes.
void name_this_thread(const char* name);

}  // namespace orvane
