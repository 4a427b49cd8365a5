/*
 * Declares the profile and parental lock commands, all with the dispatcher's handler signature:
 * mutable AppState and parsed Args in, Json out.
 */
#pragma once
// The profile, profile PIN and parental lock commands.
#include "commands/dispatcher.h"

namespace orvane {

Json cmd_profile_save(AppState& state, const Args& args);
Json cmd_profile_select(AppState& state, const Args& args);
Json cmd_profile_delete(AppState& state, const Args& args);
Json cmd_profile_check_pin(AppState& state, const Args& args);
Json cmd_profiles_set_ask(AppState& state, const Args& args);
Json cmd_profile_set_pin(AppState& state, const Args& args);
Json cmd_verify_parental_pin(AppState& state, const Args& args);
Json cmd_set_parental_pin(AppState& state, const Args& args);
Json cmd_parental_is_unlocked(AppState& state, const Args& args);
Json cmd_parental_lock(AppState& state, const Args& args);

}  // namespace orvane
