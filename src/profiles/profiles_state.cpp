/*
 * Gives the profiles area its state, created on first use inside the shared application state.
 */
#include "profiles/profiles_state.h"

#include "core/app_state.h"

namespace orvane {

ProfilesState& profiles_state(AppState& state) {
    return state.profiles.get([] { return std::make_shared<ProfilesState>(); });
}

}  // namespace orvane
