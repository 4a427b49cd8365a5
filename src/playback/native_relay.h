#pragma once
// The core's side of the video module's events: each one reaches the page as
// "orvane-player:" followed by the module's event name, with its JSON payload.
#include <memory>

namespace orvane {

class EventHub;
struct AppState;

// The context registered with the module: a handle on the page's events.
struct NativeRelayContext {
    std::shared_ptr<EventHub> events;
};

extern "C" void on_native_player_event(void* context, const char* event, const char* payload_json);

// The set-up step's native video step: registers the relay (its context is
// kept for the rest of the process), then attaches the main window when there
// is one (GtkWindow* or the GtkOverlay over the page; null in headless mode).
// Call on the GTK main thread when there is a window.
void install_native_player(std::shared_ptr<EventHub> events, void* main_window);

// The same for the set-up step's hook: with a desktop window it runs on the
// GTK main thread (queued when called elsewhere) and attaches the overlay
// over the page; without one it only registers the relay.
void install_native_player(const std::shared_ptr<AppState>& state);

}  // namespace orvane
