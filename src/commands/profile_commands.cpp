/*
 * Profile and parental lock handlers that read the page's arguments and call the profile services.
 * Saving a profile and setting the ask flag answer the whole settings as JSON, most of the others
 * answer the service's own value, and locking answers null.
 */
#include "commands/profile_commands.h"

#include "core/app_state.h"
#include "profiles/profiles.h"
#include "settings/settings.h"

namespace orvane {

Json cmd_profile_save(AppState& state, const Args& args) {
    return settings_to_json(save_profile(state, args.opt_text("id"), args.text("name"), args.text("avatar"),
                                         args.boolean("kids")));
}

Json cmd_profile_select(AppState& state, const Args& args) {
    return select_profile(state, args.text("id"), args.opt_text("pin"));
}

Json cmd_profile_delete(AppState& state, const Args& args) {
    return delete_profile(state, args.text("id"), args.opt_text("pin"));
}

Json cmd_profile_check_pin(AppState& state, const Args& args) {
    // Unlike select and delete, this handler requires the pin. It is wrapped in an optional only
    // to match check_profile_pin's parameter.
    return check_profile_pin(state, args.text("id"), std::optional<std::string>(args.text("pin")));
}

Json cmd_profiles_set_ask(AppState& state, const Args& args) {
    return settings_to_json(set_profiles_ask(state, args.boolean("ask")));
}

Json cmd_profile_set_pin(AppState& state, const Args& args) {
    return set_profile_pin(state, args.text("id"), args.opt_text("oldPin"), args.opt_text("newPin"));
}

Json cmd_verify_parental_pin(AppState& state, const Args& args) {
    return verify_parental_pin(state, args.text("pin"));
}

Json cmd_set_parental_pin(AppState& state, const Args& args) {
    return set_parental_pin(state, args.opt_text("oldPin"), args.opt_text("newPin"));
}

Json cmd_parental_is_unlocked(AppState& state, const Args&) { return parental_is_unlocked(state); }

Json cmd_parental_lock(AppState& state, const Args&) {
    parental_lock(state);
    return nullptr;
}

}  // namespace orvane
