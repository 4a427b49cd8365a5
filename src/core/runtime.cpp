// The workers for commands and tasks, a blocking pool for long database
// writes (so a long import cannot starve the commands of the page) and one
// timer thread that hands due tasks to the workers.
#include "core/runtime.h"

#include <pthread.h>

#include <asio.hpp>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"

namespace orvane {

namespace {

// A failing task must not take its pool thread down with it.
void run_guarded(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        log::warn(log::kCore, std::string("background task failed: ") + e.what());
    } catch (...) {
        log::warn(log::kCore, "background task failed");
    }
}

class Pool {
public:
    Pool(std::size_t threads, const char* name) : io_(std::make_shared<asio::io_context>()) {
        guard_.emplace(asio::make_work_guard(*io_));
        threads = std::max<std::size_t>(threads, 1);
        for (std::size_t i = 0; i < threads; ++i) {
            // Each thread holds the context, so one that outlives the pool
            // (stopped from inside itself) never runs on a destroyed context.
            threads_.emplace_back([io = io_, name] {
                name_this_thread(name);
                io->run();
            });
        }
    }

    asio::io_context& io() { return *io_; }

    // Running handlers finish; queued ones and pending timers are dropped.
    void stop() {
        guard_.reset();
        io_->stop();
        const auto self = std::this_thread::get_id();
        for (auto& t : threads_) {
            if (!t.joinable()) continue;
            if (t.get_id() == self)
                t.detach();
            else
                t.join();
        }
        threads_.clear();
    }

private:
    std::shared_ptr<asio::io_context> io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    std::vector<std::thread> threads_;
};

// The worker pool. Tasks may wait on the network for long: whenever every
// thread is busy the pool starts another one (up to a ceiling), so a stalled
// provider holds only its own task and the other commands go on. Threads
// beyond the base count end after a while without work.
class ElasticPool {
public:
    ElasticPool(std::size_t base, std::size_t ceiling, const char* name)
        : state_(std::make_shared<State>()) {
        state_->base = std::max<std::size_t>(base, 1);
        state_->ceiling = std::max(state_->base, ceiling);
        state_->name = name;
        std::lock_guard lock(state_->mutex);
        for (std::size_t i = 0; i < state_->base; ++i) start_thread(state_);
    }

    void post(std::function<void()> task) {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->queue.push_back(std::move(task));
        if (state_->idle < state_->queue.size() && state_->threads < state_->ceiling) start_thread(state_);
        state_->wake.notify_one();
    }

    // Running tasks finish; queued ones are dropped.
    void stop() {
        std::unique_lock lock(state_->mutex);
        state_->stopping = true;
        state_->queue.clear();
        state_->wake.notify_all();
        std::size_t self = tl_pool == state_.get() ? 1 : 0;
        state_->ended.wait(lock, [&] { return state_->threads <= self; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<std::function<void()>> queue;
        std::size_t base = 1;
        std::size_t ceiling = 1;
        std::size_t threads = 0;
        std::size_t idle = 0;
        bool stopping = false;
        const char* name = "";
    };

    static constexpr std::chrono::seconds kIdleEnd{30};
    static inline thread_local const State* tl_pool = nullptr;

    // Called with the mutex held.
    static void start_thread(const std::shared_ptr<State>& state) {
        ++state->threads;
        std::thread([state] { run(state); }).detach();
    }

    static void run(std::shared_ptr<State> state) {
        tl_pool = state.get();
        name_this_thread(state->name);
        std::unique_lock lock(state->mutex);
        for (;;) {
            ++state->idle;
            bool woke = state->wake.wait_for(lock, kIdleEnd, [&] { return state->stopping || !state->queue.empty(); });
            --state->idle;
            if (state->stopping) break;
            if (!woke) {
                if (state->threads > state->base) break;
                continue;
            }
            auto task = std::move(state->queue.front());
            state->queue.pop_front();
            lock.unlock();
            run_guarded(task);
            task = nullptr;
            lock.lock();
        }
        --state->threads;
        state->ended.notify_all();
    }

    std::shared_ptr<State> state_;
};

}  // namespace

struct Runtime::Impl {
    ElasticPool workers;
    Pool timers;
    Pool blocking;
    std::mutex stop_mutex;
    std::atomic<bool> stopped{false};

    Impl(std::size_t w, std::size_t b)
        : workers(w, std::max<std::size_t>(64, w * 8), "orvane-worker"),
          timers(1, "orvane-timers"),
          blocking(b, "orvane-blocking") {}
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : impl_(std::make_unique<Impl>(workers, blocking_threads)) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) {
    if (impl_->stopped) return;
    impl_->workers.post(std::move(task));
}

void Runtime::spawn_blocking(std::function<void()> task) {
    if (impl_->stopped) return;
    asio::post(impl_->blocking.io(), [task = std::move(task)] { run_guarded(task); });
}

std::function<void()> Runtime::after(std::chrono::milliseconds delay, std::function<void()> task) {
    if (impl_->stopped) return [] {};
    struct Timer {
        asio::strand<asio::io_context::executor_type> strand;
        asio::steady_timer timer;
        std::atomic<bool> cancelled{false};
        explicit Timer(asio::io_context& io) : strand(asio::make_strand(io)), timer(strand) {}
    };
    auto t = std::make_shared<Timer>(impl_->timers.io());
    // The timer thread only hands the task to the workers.
    Impl* impl = impl_.get();
    asio::post(t->strand, [t, impl, delay, task = std::move(task)]() mutable {
        t->timer.expires_after(delay);
        t->timer.async_wait([t, impl, task = std::move(task)](const asio::error_code& ec) {
            if (ec || t->cancelled) return;
            impl->workers.post(std::move(task));
        });
    });
    // The flag makes a cancel that races the expiry win; the posted cancel
    // frees the wait early. Both work from any thread.
    std::weak_ptr<Timer> weak = t;
    return [weak] {
        if (auto t = weak.lock()) {
            t->cancelled = true;
            asio::post(t->strand, [t] { t->timer.cancel(); });
        }
    };
}

void Runtime::shutdown() {
    std::lock_guard lock(impl_->stop_mutex);
    if (impl_->stopped.exchange(true)) return;
    impl_->timers.stop();
    impl_->workers.stop();
    impl_->blocking.stop();
}

void name_this_thread(const char* name) {
    std::string short_name(name);
    if (short_name.size() > 15) short_name.resize(15);
    pthread_setname_np(pthread_self(), short_name.c_str());
}

}  // namespace orvane
