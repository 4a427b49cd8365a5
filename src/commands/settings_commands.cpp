#include "commands/settings_commands.h"

#include "core/app_state.h"
#include "core/error.h"
#include "profiles/profiles.h"
#include "settings/app_info.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

constexpr const char* kParentalSectionLocked =
    "Paramètres verrouillés : saisissez le code PIN parental pour modifier le contrôle parental";

}  // namespace

Json cmd_app_info(AppState& state, const Args&) { return app_info_to_json(build_app_info(state)); }

Json cmd_get_settings(AppState& state, const Args&) {
    return settings_to_json(mask_profile_pins(settings_snapshot(*state.settings)));
}

Json cmd_set_settings(AppState& state, const Args& args) {
    const Settings& incoming = args.record<Settings>("settings");
    // The PIN hashes and the profiles change only through their own
    // commands: whatever the page sends for them (masked "set" included) is
    // dropped for the stored values, taken under the same write lock.
    Settings saved = state.settings->update([&](Settings& live) {
        Settings next = incoming;
        next.parental.pin_hash = live.parental.pin_hash;
        if (next.parental != live.parental && !parental_section_editable(state, live.parental))
            throw Error(kParentalSectionLocked);
        next.parental.pin_hash = std::move(live.parental.pin_hash);
        next.profiles = std::move(live.profiles);
        live = std::move(next);
    });
    return settings_to_json(mask_profile_pins(std::move(saved)));
}

std::any read_settings_arg(const Json& value) {
    try {
        return settings_from_json_value(value);
    } catch (const SettingsReadError& e) {
        throw ArgReadError(e.what());
    }
}

}  // namespace orvane
