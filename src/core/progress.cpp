/*
 * Builds the "playlist:progress" events of an import and the log line that closes a step. Each
 * event goes through import_progress_to_json to the EventHub. The pace is "gentle" while an
 * ImportPacer sees playback. import_pacer_new wires the pacer's change callback so each change
 * re-emits the step and logs it.
 */
#include "core/progress.h"

#include <cstdio>

#include "core/events.h"
#include "core/log.h"

namespace orvane {
namespace {

std::string one_decimal(std::chrono::nanoseconds d) {
    char buf[64];
    // Seconds with one decimal: 1500 ms gives "1.5".
    std::snprintf(buf, sizeof buf, "%.1f", std::chrono::duration<double>(d).count());
    return buf;
}

}  // namespace

ProgressStep progress_step(const std::string& playlist_id, const std::string& stage,
                           const std::string& message, std::uint64_t current, std::uint64_t total) {
    return ProgressStep{playlist_id, stage, message, current, total};
}

Json import_progress_to_json(const ImportProgress& p) {
    Json o = Json::object();
    o["playlistId"] = p.playlist_id;
    o["stage"] = p.stage;
    o["message"] = p.message;
    o["current"] = p.current;
    o["total"] = p.total;
    o["done"] = p.done;
    // A missing error is sent as null, while a missing pace leaves its key out.
    o["error"] = p.error ? Json(*p.error) : Json(nullptr);
    if (p.pace) o["pace"] = *p.pace;
    return o;
}

void emit_playlist_progress(const std::shared_ptr<EventHub>& events, const ImportProgress& progress) {
    // Without a hub, the event is dropped.
    if (!events) return;
    events->emit("playlist:progress", import_progress_to_json(progress));
}

void emit_progress(const std::shared_ptr<EventHub>& events, const std::string& playlist_id,
                   const std::string& stage, const std::string& message, std::uint64_t current,
                   std::uint64_t total, bool done, std::optional<std::string> error) {
    // Plain progress carries no pace.
    emit_playlist_progress(events, ImportProgress{playlist_id, stage, message, current, total, done,
                                                  std::move(error), std::nullopt});
}

void emit_step_with_pace(const ProgressStep& step, const std::shared_ptr<EventHub>& events, bool slowed) {
    // A pace event always reports a running step: not done, and with no error.
    emit_playlist_progress(events,
                           ImportProgress{step.playlist_id, step.stage, step.message, step.current, step.total,
                                          false, std::nullopt,
                                          slowed ? std::optional<std::string>("gentle") : std::nullopt});
}

std::string import_step_line(const std::string& playlist_id, const std::string& label,
                             std::chrono::nanoseconds elapsed, std::uint64_t rows,
                             std::chrono::nanoseconds rested) {
    std::string line = "import " + playlist_id + ": " + label + " " + std::to_string(rows) + " rows in " +
                       one_decimal(elapsed) + " s";
    // Example: p1, label channels, 1200 rows, 3.46 s and no rests give "import p1: channels 1200
    // rows in 3.5 s". Any rest time appends the slowed note.
    if (rested.count() != 0) line += ", slowed for playback (" + one_decimal(rested) + " s of rests)";
    return line;
}

void log_import_step(const std::string& playlist_id, const std::string& label, MonoClock::time_point started,
                     std::uint64_t rows, std::chrono::nanoseconds rested) {
    // Elapsed time runs from started to mono_now().
    log::info(log::kSync, import_step_line(playlist_id, label, mono_now() - started, rows, rested));
}

ImportPacer import_pacer_new(const ProgressStep& step, std::shared_ptr<EventHub> events,
                             std::shared_ptr<PlaybackBeat> beat) {
    // The callback owns its copies: it runs on the worker thread that ticks.
    auto on_change = [step, events](bool active, const std::optional<std::string>&) {
        // The kind argument is ignored; only whether playback is active matters.
        log::info(log::kSync, "import " + step.playlist_id + ": " + step.stage + " " +
                                  (active ? "slowed, playback started" : "back to full speed, playback ended"));
        emit_step_with_pace(step, events, active);
    };
    ImportPacer pacer(std::move(beat), on_change);
    // The pacer's constructor does not call on_change, so the first emission and log line come
    // from here.
    emit_step_with_pace(step, events, pacer.active());
    if (pacer.active())
        log::info(log::kSync, "import " + step.playlist_id + ": " + step.stage + " slowed, playback active");
    return pacer;
}

}  // namespace orvane
