// Playback beat and import pacing. The beat's mutex guards a few loads and
// stores only; nothing here waits while holding it.
#include "core/pacing.h"

#include <algorithm>
#include <thread>

#include "core/log.h"

namespace orvane {

namespace {

// A beat stays fresh for kBeatLifetime, and tick clamps its pauses to the normal bounds or, in
// heavy mode, to the heavy ones.
constexpr std::chrono::seconds kBeatLifetime{30};
constexpr std::chrono::milliseconds kMinPause{30};
constexpr std::chrono::milliseconds kMaxPause{1500};
constexpr std::chrono::milliseconds kHeavyMinPause{50};
constexpr std::chrono::milliseconds kHeavyMaxPause{2000};

// Whole seconds between two instants, as the beat compares them.
long long whole_seconds(MonoClock::duration d) {
    // Truncates toward zero, so a beat 29.9 s old counts as 29 s and is still fresh.
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

// The match is exact and case-sensitive: "movie" stays "movie", while "Movie" or "radio" become
// "other".
std::string PlaybackBeat::map_kind(const std::string& text) {
    for (const char* known : {"live", "movie", "episode", "catchup", "recording"}) {
        if (text == known) return text;
    }
    return "other";
}

void PlaybackBeat::beat(const std::optional<std::string>& kind) {
    // No kind means stop. The stop is logged only when a beat was recorded, so repeated stops log
    // once.
    if (!kind) {
        bool had_beat = false;
        {
            std::lock_guard lock(mutex_);
            had_beat = last_.has_value();
            last_.reset();
        }
        if (had_beat) log::info(log::kGentle, "playback: stopped");
        return;
    }
    const std::string mapped = map_kind(*kind);
    const auto now = mono_now();
    bool announce = false;
    {
        std::lock_guard lock(mutex_);
        // Logs on the first beat, after a gap of 30 whole seconds or more, or on a change of kind.
        // Steady beats of one kind stay silent, and the log call runs after the lock is released.
        announce = !last_ || whole_seconds(now - *last_) >= kBeatLifetime.count() || kind_ != mapped;
        last_ = now;
        kind_ = mapped;
    }
    if (announce) log::info(log::kGentle, "playback: " + mapped + " playing");
}

std::optional<std::string> PlaybackBeat::current_kind() {
    const auto now = mono_now();
    std::optional<std::string> answer;
    {
        std::lock_guard lock(mutex_);
        if (!last_) return std::nullopt;
        // A fresh beat answers the stored kind without logging.
        if (whole_seconds(now - *last_) < kBeatLifetime.count()) return kind_;
        // A stale beat is cleared here. Only the first call that sees it stale logs the stop;
        // later calls return early with none.
        last_.reset();
    }
    log::info(log::kGentle,
              "playback: no sign of life for " + std::to_string(kBeatLifetime.count()) + " s, considered stopped");
    return std::nullopt;
}

ImportPacer::ImportPacer(std::shared_ptr<PlaybackBeat> beat, OnChange on_change)
    : beat_(std::move(beat)),
      on_change_(std::move(on_change)),
      slice_start_(mono_now()),
      waited_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    // The starting state is read without calling on_change, so the caller must announce it itself.
    active_ = beat_ && beat_->current_kind().has_value();
    // The slice restarts after the query, so the first slice does not count the time current_kind
    // took.
    slice_start_ = mono_now();
}

void ImportPacer::tick() {
    // Each tick rereads the beat, so a beat that goes stale ends the slowing even without a stop
    // command.
    const std::optional<std::string> kind = beat_ ? beat_->current_kind() : std::nullopt;
    const bool now_active = kind.has_value();
    if (now_active != active_) {
        active_ = now_active;
        if (on_change_) on_change_(active_, kind);
    }

    // Work time leaves out what the download reader spent waiting for data.
    const auto now = mono_now();
    const std::uint64_t waited = waited_->load();
    // A counter below the last value seen gives a delta of zero instead of a wrapped unsigned
    // difference.
    const std::uint64_t waited_delta = waited >= waited_seen_ ? waited - waited_seen_ : 0;
    waited_seen_ = waited;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - slice_start_);
    std::chrono::nanoseconds work = elapsed - std::chrono::nanoseconds(waited_delta);
    if (work < std::chrono::nanoseconds::zero()) work = std::chrono::nanoseconds::zero();

    // Without playback nothing sleeps, and the slice restarts so earlier time is not charged once
    // playback begins.
    if (!active_) {
        slice_start_ = now;
        return;
    }
    // Example: 10 ms of work gives 20 ms, raised to 30 ms, and 1 s gives 2 s, capped at 1.5 s. In
    // heavy mode, 100 ms gives 400 ms.
    const std::chrono::nanoseconds pause =
        heavy_ ? std::clamp<std::chrono::nanoseconds>(4 * work, kHeavyMinPause, kHeavyMaxPause)
               : std::clamp<std::chrono::nanoseconds>(2 * work, kMinPause, kMaxPause);
    if (sleeper)
        sleeper(pause);
    else
        std::this_thread::sleep_for(pause);
    // Adds the requested pause. The slice restarts after the sleep, so the pause never counts as
    // work.
    slept_ += pause;
    slice_start_ = mono_now();
}

}  // namespace orvane
