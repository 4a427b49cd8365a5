// Progress events, the pacer of an import step and the step's log line.
#include <gtest/gtest.h>

#include "core/events.h"
#include "core/pacing.h"
#include "core/progress.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(Progress, EventForm) {
    auto hub = std::make_shared<EventHub>();
    std::vector<std::string> seen;
    hub->subscribe([&](const std::string& name, const Json& payload) { seen.push_back(name + " " + payload.dump()); });
    // An error event is sent with done set to true and carries the error text.
    emit_progress(hub, "P", "error", "Échec de la mise à jour", 0, 0, true, std::string("boom"));
    // Passing true adds "pace":"gentle" as the last field of the payload.
    emit_step_with_pace(progress_step("P", "index", "Indexation…", 5, 6), hub, true);
    // With a null hub nothing is sent, so only two events are seen.
    emit_progress(nullptr, "P", "x", "", 0, 0, false, std::nullopt);  // no hub: ignored
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(playlist:progress {"playlistId":"P","stage":"error","message":"Échec de la mise à jour","current":0,"total":0,"done":true,"error":"boom"})",
                        R"(playlist:progress {"playlistId":"P","stage":"index","message":"Indexation…","current":5,"total":6,"done":false,"error":null,"pace":"gentle"})"}));
}

TEST(Progress, StepLogLine) {
    // A time of 2340 ms prints as 2.3 s. A zero rest leaves out the "slowed for playback" clause.
    EXPECT_EQ(import_step_line("P", "channels", 2'340ms, 1200, 0ns), "import P: channels 1200 rows in 2.3 s");
    // A 40 ms rest rounds to 0.0 s, but because it is nonzero the clause still appears.
    EXPECT_EQ(import_step_line("P", "films", 10s, 5, 40ms),
              "import P: films 5 rows in 10.0 s, slowed for playback (0.0 s of rests)");
}

TEST(Progress, PacerReEmitsOnPlaybackChanges) {
    auto hub = std::make_shared<EventHub>();
    std::vector<Json> events;
    hub->subscribe([&](const std::string&, const Json& payload) { events.push_back(payload); });
    auto beat = std::make_shared<PlaybackBeat>();
    // Creating the pacer sends its first event at once, which is why one event exists before any
    // tick.
    ImportPacer pacer = import_pacer_new(progress_step("P", "live", "Chargement des chaînes…", 1, 6), hub, beat);
    // A no-op sleeper keeps the ticks from really waiting.
    pacer.sleeper = [](std::chrono::nanoseconds) {};
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].contains("pace"));
    // A tick sends an event only when playback has started or stopped since the last one.
    pacer.tick();
    EXPECT_EQ(events.size(), 1u);  // nothing changed, nothing sent
    beat->beat(std::string("movie"));
    pacer.tick();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["pace"], "gentle");
    EXPECT_EQ(events[1]["message"], "Chargement des chaînes…");
    // A beat with no value ends playback, so the next event has no pace field.
    beat->beat(std::nullopt);
    pacer.tick();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(events[2].contains("pace"));
}

}  // namespace
}  // namespace orvane
