/*
 * Turns page commands into requests to named external mpv instances. Most handlers build an mpv
 * command array and send it through request, which finds the shared controller and the instance
 * named by the instance argument. A few handlers call controller helpers directly. The read_*_arg
 * functions check record arguments and rethrow failures as ArgReadError, so they are reported as
 * argument errors. Launch takes one settings snapshot and uses it both to build the options and to
 * start the process.
 */
#include "commands/mpv_commands.h"

#include "core/app_state.h"
#include "core/error.h"
#include "playback/mpv_controller.h"
#include "settings/settings_store.h"

namespace orvane {
namespace {

// Every handler reaches the controller through here, so a missing state.mpv fails the command with
// an Error instead of dereferencing null.
MpvController& controller(AppState& state) {
    if (!state.mpv) throw Error("mpv controller missing");
    return *state.mpv;
}

Json request(AppState& state, const Args& args, Json command) {
    return mpv_request(controller(state), args.text("instance"), std::move(command));
}

// Only keys that are present are checked. A missing key passes, while a present value that is not
// a number, null included, fails.
void check_number(const Json& object, const char* key) {
    if (const auto it = object.find(key); it != object.end() && !it->is_number())
        throw ArgReadError(std::string("invalid type for ") + key + ", expected f64");
}

}  // namespace

// Turns a launch request's parse Error into an ArgReadError that carries the same message.
std::any read_launch_request_arg(const Json& value) {
    try {
        return mpv_launch_request_from_value(value);
    } catch (const Error& e) {
        throw ArgReadError(e.what());
    }
}

// The command list stays raw JSON. Only its outer array shape is checked, not its elements.
std::any read_command_list_arg(const Json& value) {
    if (!value.is_array()) throw ArgReadError("invalid type, expected a sequence");
    return value;
}

// The page's video rectangle: read for its type errors only, as nothing here
// places a host window.
std::any read_bounds_arg(const Json& value) {
    if (!value.is_object()) throw ArgReadError("invalid type, expected struct Bounds");
    for (const char* key : {"x", "y", "w", "h", "scale"}) check_number(value, key);
    if (const auto it = value.find("visible"); it != value.end() && !it->is_boolean())
        throw ArgReadError("invalid type for visible, expected a boolean");
    if (const auto it = value.find("holes"); it != value.end()) {
        if (!it->is_array()) throw ArgReadError("invalid type for holes, expected a sequence");
        for (const auto& hole : *it) {
            if (!hole.is_object()) throw ArgReadError("invalid type, expected struct BoundsHole");
            for (const char* key : {"x", "y", "w", "h", "r"}) check_number(hole, key);
        }
    }
    return value;
}

Json cmd_player_launch(AppState& state, const Args& args) {
    const Settings settings = settings_snapshot(*state.settings);
    const auto options = mpv_launch_options(args.record<MpvLaunchRequest>("req"), settings);
    launch_mpv_instance(controller(state), options, settings);
}

Json cmd_player_stop(AppState& state, const Args& args) {
    const std::string name = args.text("instance");
    // With quit, the process itself is stopped and its host window entry is erased under
    // host_mutex. Without quit, mpv only receives a stop command and stays running.
    if (args.opt_bool("quit").value_or(false)) {
        MpvController& c = controller(state);
        stop_player_instance(c, name);
        std::lock_guard lock(c.host_mutex);
        c.host_windows.erase(name);
        return nullptr;
    }
    request(state, args, Json::array({"stop"}));
    return nullptr;
}

Json cmd_player_state(AppState& state, const Args& args) {
    return mpv_player_state(controller(state), args.text("instance"));
}

Json cmd_player_is_running(AppState& state, const Args& args) {
    return mpv_player_is_running(controller(state), args.text("instance"));
}

Json cmd_player_get(AppState& state, const Args& args) {
    return request(state, args, Json::array({"get_property", args.text("prop")}));
}

Json cmd_player_set(AppState& state, const Args& args) {
    request(state, args, Json::array({"set_property", args.text("prop"), args.value("value")}));
    return nullptr;
}

// The cmd record goes to mpv unchanged, so the page chooses the whole command array.
Json cmd_player_command(AppState& state, const Args& args) {
    return request(state, args, args.record<Json>("cmd"));
}

Json cmd_player_load(AppState& state, const Args& args) {
    mpv_player_load(controller(state), args.text("instance"), args.text("url"), args.opt_text("title"),
                    args.opt_number("start"));
    return nullptr;
}

Json cmd_player_audio_devices(AppState& state, const Args& args) {
    return request(state, args, Json::array({"get_property", "audio-device-list"}));
}

Json cmd_player_add_subtitle(AppState& state, const Args& args) {
    request(state, args, Json::array({"sub-add", args.text("path"), "select"}));
    return nullptr;
}

Json cmd_player_screenshot(AppState& state, const Args& args) {
    return mpv_player_screenshot(controller(state), args.text("instance"));
}

// Accepted and answered with null so the page's calls succeed; neither handler reads its
// arguments.
Json cmd_player_set_bounds(AppState&, const Args&) { return nullptr; }

Json cmd_player_show_host(AppState&, const Args&) { return nullptr; }

}  // namespace orvane
