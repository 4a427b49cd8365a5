// Two asio thread pools: workers for commands, tasks and timers, and a
// blocking pool for long database writes, so a long import cannot starve the
// commands of the page.
#include "core/runtime.h"

#include <pthread.h>

#include <asio.hpp>
#include <algorithm>
#include <atomic>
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

}  // namespace

struct Runtime::Impl {
    Pool workers;
    Pool blocking;
    std::mutex stop_mutex;
    std::atomic<bool> stopped{false};

    Impl(std::size_t w, std::size_t b) : workers(w, "orvane-worker"), blocking(b, "orvane-blocking") {}
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : impl_(std::make_unique<Impl>(workers, blocking_threads)) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) {
    if (impl_->stopped) return;
    asio::post(impl_->workers.io(), [task = std::move(task)] { run_guarded(task); });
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
    auto t = std::make_shared<Timer>(impl_->workers.io());
    asio::post(t->strand, [t, delay, task = std::move(task)]() mutable {
        t->timer.expires_after(delay);
        t->timer.async_wait([t, task = std::move(task)](const asio::error_code& ec) {
            if (ec || t->cancelled) return;
            run_guarded(task);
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
    impl_->workers.stop();
    impl_->blocking.stop();
}

void name_this_thread(const char* name) {
    std::string short_name(name);
    if (short_name.size() > 15) short_name.resize(15);
    pthread_setname_np(pthread_self(), short_name.c_str());
}

}  // namespace orvane
