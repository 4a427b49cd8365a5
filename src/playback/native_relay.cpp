/*
 * Bridges the video module's C callback to the page's event hub. install_native_player allocates
 * the context, registers the callback with the module and attaches the window. The AppState
 * overload first hops onto the GTK main thread through the shell when there is one. Each event
 * name is converted with utf8_lossy and its payload parsed as JSON before being emitted.
 */
#include "playback/native_relay.h"

#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/events.h"
#include "core/json.h"
#include "core/utf8.h"
#include "playback/native/native_video.h"
#include "core/shell_host.h"

namespace orvane {

extern "C" void on_native_player_event(void* context, const char* event, const char* payload_json) {
    if (!context || !event || !payload_json) return;
    auto* relay = static_cast<NativeRelayContext*>(context);
    const std::string name = utf8_lossy(event);
    const std::string_view bytes(payload_json, std::strlen(payload_json));
    Json payload = nullptr;
    // A payload that is not valid UTF-8 or not parseable as JSON is still emitted, with a null
    // payload.
    if (is_valid_utf8(bytes)) {
        payload = parse_json_or_discarded(bytes);
        if (payload.is_discarded()) payload = nullptr;
    }
    // An empty events handle drops the event silently.
    if (!relay->events) return;
    relay->events->emit("orvane-player:" + name, payload);
}

void install_native_player(std::shared_ptr<EventHub> events, void* main_window) {
    // Never freed: the module may call back until the process ends.
    auto* context = new NativeRelayContext{std::move(events)};
    ovp_set_callback(context, on_native_player_event);
    if (main_window) ovp_attach(main_window);
}

void install_native_player(const std::shared_ptr<AppState>& state) {
    auto events = state->events;
    auto shell = state->shell;
    // Headless: only the relay is registered, on the calling thread, with no window attached.
    if (!shell) {
        install_native_player(std::move(events), nullptr);
        return;
    }
    // The module's first use picks the thread it lives on: the GTK main thread.
    shell->run_on_main_thread([events = std::move(events), shell] {
        // The overlay over the page is preferred; the shell's window is the fallback when it has
        // no overlay.
        void* target = shell->native_overlay();
        install_native_player(events, target ? target : shell->native_window());
    });
}

}  // namespace orvane
