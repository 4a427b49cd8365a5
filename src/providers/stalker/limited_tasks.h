#pragma once
// Runs one piece of work per input with at most `limit` running at a time
// (the portal's page requests), handing the outcomes back one by one in the
// order they finish. Private to the Stalker client.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/runtime.h"

namespace orvane::stalker_detail {

template <typename In, typename Out>
class LimitedTasks {
public:
    struct Outcome {
        In input;
        std::optional<Out> value;
        std::optional<Error> error;        // the work failed
        std::optional<std::string> abnormal;  // the work ended in an unexpected way
    };

    LimitedTasks(std::vector<In> inputs, std::size_t limit, std::function<Out(const In&)> work)
        : inputs_(std::move(inputs)), work_(std::move(work)) {
        const std::size_t workers = std::min(limit == 0 ? 1 : limit, inputs_.size());
        for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
    }

    ~LimitedTasks() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        for (auto& t : threads_) t.join();
    }

    LimitedTasks(const LimitedTasks&) = delete;
    LimitedTasks& operator=(const LimitedTasks&) = delete;

    // The next outcome in order of completion; none once all were taken.
    std::optional<Outcome> next() {
        std::unique_lock lock(mutex_);
        if (taken_ == inputs_.size()) return std::nullopt;
        cv_.wait(lock, [this] { return !done_.empty(); });
        Outcome out = std::move(done_.front());
        done_.pop_front();
        ++taken_;
        return out;
    }

private:
    void run() {
        name_this_thread("orvane-stalker");
        while (true) {
            std::size_t index;
            {
                std::lock_guard lock(mutex_);
                if (stopping_ || next_input_ == inputs_.size()) return;
                index = next_input_++;
            }
            Outcome outcome{inputs_[index], std::nullopt, std::nullopt, std::nullopt};
            try {
                outcome.value = work_(inputs_[index]);
            } catch (const Error& e) {
                outcome.error = e;
            } catch (const std::exception& e) {
                outcome.abnormal = e.what();
            } catch (...) {
                outcome.abnormal = "unknown failure";
            }
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(outcome));
            cv_.notify_all();
        }
    }

    std::vector<In> inputs_;
    std::function<Out(const In&)> work_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Outcome> done_;
    std::size_t next_input_ = 0;
    std::size_t taken_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orvane::stalker_detail
