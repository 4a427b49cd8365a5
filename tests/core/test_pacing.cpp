// Playback beat and import pacing with an injected monotonic clock and sleeper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/pacing.h"
#include "support/scratch_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A monotonic clock that moves only when the test moves it.
class FakeMono {
public:
    FakeMono() {
        set_mono_clock_for_tests([this] { return MonoClock::time_point(std::chrono::hours(1)) + offset(); });
    }
    ~FakeMono() { set_mono_clock_for_tests(nullptr); }
    void advance(std::chrono::nanoseconds d) { ns_ += d.count(); }
    std::chrono::nanoseconds offset() const { return std::chrono::nanoseconds(ns_.load()); }

private:
    std::atomic<std::int64_t> ns_{0};
};

// The log lines written while the capture lives, in a log file of its own.
class LogCapture {
public:
    LogCapture() {
        log::close_log();
        log::open_log_file(path_);
    }
    ~LogCapture() { log::close_log(); }
    std::vector<std::string> gentle() const {
        std::vector<std::string> out;
        const std::string tag = "korvalink_lib::gentle] ";
        for (const auto& line : log::tail(1000)) {
            const auto at = line.find(tag);
            if (at != std::string::npos && line.find(" INFO  ") != std::string::npos)
                out.push_back(line.substr(at + tag.size()));
        }
        return out;
    }

private:
    test::ScratchDir scratch_{"pacing"};
    std::filesystem::path path_ = scratch_.path() / "korvalink.log";
};

using Lines = std::vector<std::string>;

TEST(PlaybackBeat, LogsOnlyWhenPlaybackStartsOrChangesKind) {
    FakeMono clock;
    LogCapture log;
    PlaybackBeat beat;
    beat.beat(std::nullopt);  // nothing recorded: silent
    beat.beat("live");
    for (int i = 0; i < 3; ++i) {
        clock.advance(10s);
        beat.beat("live");
    }
    beat.beat("movie");
    clock.advance(5s);
    beat.beat("tv");
    EXPECT_EQ(beat.current_kind(), "other");
    // A beat 30 s or more after the last one counts as a new start.
    clock.advance(30s);
    beat.beat("other");
    beat.beat(std::nullopt);
    beat.beat(std::nullopt);
    EXPECT_EQ(beat.current_kind(), std::nullopt);
    EXPECT_EQ(log.gentle(), (Lines{"playback: live playing", "playback: movie playing", "playback: other playing",
                                   "playback: other playing", "playback: stopped"}));
}

TEST(PlaybackBeat, KindMapping) {
    for (const char* kind : {"live", "movie", "episode", "catchup", "recording"}) EXPECT_EQ(PlaybackBeat::map_kind(kind), kind);
    for (const char* other : {"tv", "Live", "live ", "", "vod"}) EXPECT_EQ(PlaybackBeat::map_kind(other), "other");
}

TEST(PlaybackBeat, ExpiresThirtySecondsAfterTheLastBeat) {
    FakeMono clock;
    PlaybackBeat beat;
    EXPECT_EQ(beat.current_kind(), std::nullopt);
    beat.beat("episode");
    LogCapture log;
    clock.advance(29'900ms);
    EXPECT_EQ(beat.current_kind(), "episode");
    clock.advance(100ms);
    EXPECT_EQ(beat.current_kind(), std::nullopt);
    EXPECT_EQ(beat.current_kind(), std::nullopt);
    EXPECT_EQ(log.gentle(), (Lines{"playback: no sign of life for 30 s, considered stopped"}));
    // After expiry the next beat is a fresh start.
    beat.beat("episode");
    EXPECT_EQ(log.gentle().back(), "playback: episode playing");
}

struct PacerProbe {
    std::vector<std::pair<bool, std::optional<std::string>>> changes;
    std::vector<std::chrono::nanoseconds> pauses;
};

ImportPacer make_pacer(std::shared_ptr<PlaybackBeat> beat, PacerProbe& probe, FakeMono& clock) {
    ImportPacer pacer(std::move(beat), [&probe](bool active, const std::optional<std::string>& kind) {
        probe.changes.emplace_back(active, kind);
    });
    pacer.sleeper = [&probe, &clock](std::chrono::nanoseconds d) {
        probe.pauses.push_back(d);
        clock.advance(d);
    };
    return pacer;
}

TEST(ImportPacer, PausesTwiceTheWorkTimeWithinBounds) {
    FakeMono clock;
    auto beat = std::make_shared<PlaybackBeat>();
    beat->beat("live");
    PacerProbe probe;
    ImportPacer pacer = make_pacer(beat, probe, clock);
    EXPECT_TRUE(pacer.active());

    struct Batch {
        std::chrono::milliseconds took;
        std::chrono::milliseconds waited;  // network waits inside that time
        std::chrono::milliseconds pause;
    };
    const std::vector<Batch> batches = {
        {120ms, 70ms, 100ms}, {5ms, 0ms, 30ms}, {2000ms, 0ms, 1500ms}, {400ms, 0ms, 800ms},
        {50ms, 90ms, 30ms},  // more waiting than time passed counts as no work
    };
    std::chrono::nanoseconds total{0};
    for (const auto& b : batches) {
        clock.advance(b.took);
        *pacer.waited() += static_cast<std::uint64_t>(std::chrono::nanoseconds(b.waited).count());
        pacer.tick();
        beat->beat("live");  // keep playback alive whatever the fake clock did
        total += b.pause;
    }
    ASSERT_EQ(probe.pauses.size(), batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i) EXPECT_EQ(probe.pauses[i], batches[i].pause) << i;
    EXPECT_EQ(pacer.slept_total(), total);
    EXPECT_TRUE(probe.changes.empty());
}

TEST(ImportPacer, HeavyModePausesFourTimesTheWorkTimeWithinBounds) {
    FakeMono clock;
    auto beat = std::make_shared<PlaybackBeat>();
    beat->beat("live");
    PacerProbe probe;
    ImportPacer pacer = make_pacer(beat, probe, clock);
    pacer.set_heavy(true);
    // (work time, pause): four times the work, at least 50 ms, at most 2 s.
    const std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> batches = {
        {100ms, 400ms}, {5ms, 50ms}, {600ms, 2000ms}};
    for (const auto& [took, pause] : batches) {
        clock.advance(took);
        pacer.tick();
        beat->beat("live");
        EXPECT_EQ(probe.pauses.back(), pause) << took.count();
    }
}

TEST(ImportPacer, FollowsPlaybackStartingAndStopping) {
    FakeMono clock;
    auto beat = std::make_shared<PlaybackBeat>();
    PacerProbe probe;
    ImportPacer pacer = make_pacer(beat, probe, clock);
    EXPECT_FALSE(pacer.active());
    for (int i = 0; i < 3; ++i) {
        clock.advance(500ms);
        pacer.tick();
    }
    EXPECT_TRUE(probe.pauses.empty());
    EXPECT_TRUE(probe.changes.empty());

    // Work done before playback started is not charged to the first pause.
    clock.advance(1ms);
    beat->beat("catchup");
    pacer.tick();
    ASSERT_EQ(probe.changes.size(), 1u);
    EXPECT_EQ(probe.changes[0], (std::pair<bool, std::optional<std::string>>{true, "catchup"}));
    ASSERT_EQ(probe.pauses.size(), 1u);
    EXPECT_EQ(probe.pauses[0], 30ms);

    // The page stops beating: 30 s later the writer is back to full speed.
    clock.advance(30s);
    pacer.tick();
    ASSERT_EQ(probe.changes.size(), 2u);
    EXPECT_EQ(probe.changes[1], (std::pair<bool, std::optional<std::string>>{false, std::nullopt}));
    EXPECT_FALSE(pacer.active());
    for (int i = 0; i < 3; ++i) {
        clock.advance(300ms);
        pacer.tick();
    }
    EXPECT_EQ(probe.pauses.size(), 1u);
    EXPECT_EQ(pacer.slept_total(), 30ms);
}

TEST(ImportPacer, RealSleepByDefault) {
    auto beat = std::make_shared<PlaybackBeat>();
    beat->beat("live");
    ImportPacer pacer(beat, nullptr);
    const auto start = std::chrono::steady_clock::now();
    pacer.tick();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_GE(pacer.slept_total(), 30ms);
}

}  // namespace
}  // namespace orvane
