/*
 * Drives the recorder's background loop. start_scheduler hands a Scheduler to schedule_next, which
 * arms a runtime timer whose callback runs one pass and then arms the next, so the passes of one
 * loop never overlap. A pass reaches the shared AppState through a weak pointer, starts the due
 * bookings and fires the due reminders. Every kImportEveryPasses passes it also starts the
 * background import, and the import_running flag in the jobs state stops a second one from
 * starting while the flag is set.
 */
#include "jobs/scheduler.h"
#include "jobs/jobs_state.h"

#include "core/app_state.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/runtime.h"
#include "playback/playback.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"
#include "jobs/background_import.h"

namespace orvane {

namespace {

constexpr std::uint64_t kImportEveryPasses = 40;

void start_due_imports(const std::shared_ptr<AppState>& state) {
    std::weak_ptr<AppState> weak = state;
    state->runtime->spawn([weak] {
        if (auto s = weak.lock()) run_due_imports(*s);
    });
}

}  // namespace

Scheduler::Scheduler(std::shared_ptr<AppState> state, SchedulerOptions options)
    : state_(state), options_(std::move(options)) {
    if (!options_.start_background_import) options_.start_background_import = start_due_imports;
}

std::uint64_t Scheduler::run_pass() {
    // Counted before the state check, so passes made while the state or recorder is absent still
    // advance the 40-pass import cadence.
    const std::uint64_t pass = ++passes_;
    auto state = state_.lock();
    if (!state || !state->recorder) return pass;
    RecorderState& recorder = *state->recorder;

    const std::int64_t now = now_unix();
    const Settings settings = settings_snapshot(*state->settings);
    for (const DueBooking& due : take_due_bookings(recorder, now, settings)) {
        std::string url = due.booking.stream_url;
        std::optional<std::string> user_agent;
        // A booking tied to a channel takes the channel's live address and user agent as resolved
        // at this moment; when resolving fails, the user agent stays empty.
        if (due.booking.channel_id) {
            try {
                ResolvedStream stream = resolve_live_stream(*state, *due.booking.channel_id, std::nullopt);
                url = std::move(stream.url);
                user_agent = std::move(stream.user_agent);
            } catch (const std::exception&) {
                // The booking's own address is tried instead.
            }
        }
        start_due_booking(recorder, due, url, user_agent);
    }

    fire_due_reminders(recorder, now_unix());

    // exchange(true) sets the flag and returns its earlier value, so an import starts only on
    // passes 40, 80, 120 and so on, and only when the flag was clear; the starter is entered with
    // the flag already set.
    if (pass % kImportEveryPasses == 0 && !jobs_state(*state).import_running.exchange(true)) {
        try {
            options_.start_background_import(state);
        } catch (const std::exception& e) {
            // Cleared again after the starter throws, so a later 40th pass can try once more.
            jobs_state(*state).import_running.store(false);
            log::warn(log::kSync, std::string("background import not started: ") + e.what());
        }
    }
    return pass;
}

namespace {

void schedule_next(const std::shared_ptr<Scheduler>& scheduler, const std::weak_ptr<AppState>& weak,
                   std::chrono::milliseconds period) {
    auto state = weak.lock();
    if (!state) return;
    // The next pass is armed only after this one returns, and the catch keeps a throwing pass from
    // ending the chain; once the AppState is gone, schedule_next arms nothing more and the loop
    // stops.
    state->runtime->after(period, [scheduler, weak, period] {
        try {
            scheduler->run_pass();
        } catch (const std::exception& e) {
            log::warn("korvalink_lib::recorder", std::string("scheduler pass: ") + e.what());
        }
        schedule_next(scheduler, weak, period);
    });
}

}  // namespace

void start_recorder_and_scheduler(const std::shared_ptr<AppState>& state) {
    state->recorder = make_recorder_state(*state);
    start_scheduler(state);
}

void start_scheduler(const std::shared_ptr<AppState>& state, SchedulerOptions options) {
    const auto period = options.period;
    auto scheduler = std::make_shared<Scheduler>(state, std::move(options));
    schedule_next(scheduler, state, period);
}

}  // namespace orvane
