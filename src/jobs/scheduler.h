#pragma once
// The scheduler: the one background loop of the recorder. Each pass starts
// the booked recordings that are due, fires the programme reminders that are
// due, and every 40th pass starts the background import of due playlists
// unless one it started still runs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvane {

struct AppState;

struct SchedulerOptions {
    std::chrono::milliseconds period{15000};
    // Starts the background import (import_running already set); default:
    // run_due_imports as a task on the runtime.
    std::function<void(const std::shared_ptr<AppState>&)> start_background_import;
};

class Scheduler {
public:
    explicit Scheduler(std::shared_ptr<AppState> state, SchedulerOptions options = {});

    // One pass at the current time; answers its number (the first is 1).
    std::uint64_t run_pass();

private:
    std::weak_ptr<AppState> state_;
    SchedulerOptions options_;
    std::uint64_t passes_ = 0;
};

// The recorder's start: its state in AppState, the keyword rules after each
// background import, and the scheduler loop. Run once by the set-up step.
void start_recorder_and_scheduler(const std::shared_ptr<AppState>& state);

// Starts the loop on the runtime's timers: the first pass one period after
// the start, each next one a period after the previous pass ended. It stops
// with the runtime.
void start_scheduler(const std::shared_ptr<AppState>& state, SchedulerOptions options = {});

}  // namespace orvane
