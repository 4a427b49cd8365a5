#pragma once
// The program's single wall clock (whole Unix seconds, UTC) and its
// monotonic clock. Tests may install their own time source.
#include <chrono>
#include <cstdint>
#include <functional>

namespace orvane {

std::int64_t now_unix();

// Whole seconds of a system-clock time since the Unix epoch, fractions cut.
std::int64_t unix_seconds(std::chrono::system_clock::time_point t);

using MonoClock = std::chrono::steady_clock;
MonoClock::time_point mono_now();

// Test hooks: replace the sources; pass nullptr to restore the real clocks.
void set_unix_clock_for_tests(std::function<std::int64_t()> source);
void set_mono_clock_for_tests(std::function<MonoClock::time_point()> source);

}  // namespace orvane
