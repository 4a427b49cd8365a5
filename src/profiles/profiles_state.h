#pragma once
// The profiles area's own state: the parental unlock window and the PIN
// lock-out, each behind its own mutex.
#include <cstdint>
#include <mutex>

namespace orvane {

struct AppState;

struct ParentalUnlock {
    std::mutex mutex;
    std::int64_t until = 0;  // Unix seconds; 0 = closed
};

struct PinLockout {
    std::mutex mutex;
    int failures = 0;
    std::int64_t wait_until = 0;  // Unix seconds
};

struct ProfilesState {
    ParentalUnlock parental_unlock;
    PinLockout pin_lockout;
};

ProfilesState& profiles_state(AppState& state);

}  // namespace orvane
