#pragma once
// Playback beat and import pacing: while the page reports playback, imports
// write smaller batches and pause in proportion to their work.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"

namespace orvane {

class PlaybackBeat {
public:
    // The `playback_beat` command: a kind records a beat, none stops.
    void beat(const std::optional<std::string>& kind);
    // The kind while the last beat is under 30 s old, else none.
    std::optional<std::string> current_kind();

    static std::string map_kind(const std::string& text);

private:
    std::mutex mutex_;
    std::optional<MonoClock::time_point> last_;
    std::string kind_;
};

inline std::optional<std::string> current_playback_kind(PlaybackBeat& beat) { return beat.current_kind(); }

class ImportPacer {
public:
    using OnChange = std::function<void(bool active, const std::optional<std::string>& kind)>;

    ImportPacer(std::shared_ptr<PlaybackBeat> beat, OnChange on_change);

    bool active() const { return active_; }
    // Heavy mode (the guide import): longer pauses, four times the work time
    // between 50 ms and 2 s, in place of twice it between 30 ms and 1.5 s.
    void set_heavy(bool heavy) { heavy_ = heavy; }
    bool heavy() const { return heavy_; }
    // Called by the writer after each batch; sleeps while playback is active.
    void tick();
    std::chrono::nanoseconds slept_total() const { return slept_; }
    // Shared with the download reader, which adds its waits for network data.
    std::shared_ptr<std::atomic<std::uint64_t>> waited() const { return waited_; }

    // Test hook: the sleep used by tick (default std::this_thread::sleep_for).
    std::function<void(std::chrono::nanoseconds)> sleeper;

private:
    std::shared_ptr<PlaybackBeat> beat_;
    OnChange on_change_;
    bool active_ = false;
    bool heavy_ = false;
    MonoClock::time_point slice_start_;
    std::chrono::nanoseconds slept_{0};
    std::shared_ptr<std::atomic<std::uint64_t>> waited_;
    std::uint64_t waited_seen_ = 0;
};

}  // namespace orvane
