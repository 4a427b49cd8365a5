#pragma once
// Import progress: the "playlist:progress" events, the pacer of one import
// step and the log line that closes a step.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/json.h"
#include "core/pacing.h"

namespace orvane {

class EventHub;

struct ProgressStep {
    std::string playlist_id;
    std::string stage;
    std::string message;
    std::uint64_t current = 0;
    std::uint64_t total = 0;
};

ProgressStep progress_step(const std::string& playlist_id, const std::string& stage,
                           const std::string& message, std::uint64_t current, std::uint64_t total);

struct ImportProgress {
    std::string playlist_id;
    std::string stage;
    std::string message;
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    bool done = false;
    std::optional<std::string> error;
    std::optional<std::string> pace;  // "gentle", "waiting" or absent
};

Json import_progress_to_json(const ImportProgress& progress);

// Emission never fails an import: a null hub or a failing listener is ignored.
void emit_playlist_progress(const std::shared_ptr<EventHub>& events, const ImportProgress& progress);
void emit_progress(const std::shared_ptr<EventHub>& events, const std::string& playlist_id,
                   const std::string& stage, const std::string& message, std::uint64_t current,
                   std::uint64_t total, bool done, std::optional<std::string> error);
void emit_step_with_pace(const ProgressStep& step, const std::shared_ptr<EventHub>& events, bool slowed);

// "import {id}: {label} {rows} rows in {s} s[, slowed for playback ({r} s of rests)]"
std::string import_step_line(const std::string& playlist_id, const std::string& label,
                             std::chrono::nanoseconds elapsed, std::uint64_t rows,
                             std::chrono::nanoseconds rested);
void log_import_step(const std::string& playlist_id, const std::string& label, MonoClock::time_point started,
                     std::uint64_t rows, std::chrono::nanoseconds rested);

// The pacer of one import step: emits the step at once (with pace "gentle"
// while playback is active) and again each time playback starts or stops.
ImportPacer import_pacer_new(const ProgressStep& step, std::shared_ptr<EventHub> events,
                             std::shared_ptr<PlaybackBeat> beat);

}  // namespace orvane
