#pragma once
// The native video module: libVLC playing inside the main window, under the
// page's player surface. The core reaches it only through the four C
// functions below; the module answers through one event callback.
//
// What the desktop shell calls, on the GTK main thread, once its window
// exists (the set-up step does this through install_native_player in
// playback/native_relay.h):
//
//     ovp_attach(window);   // a GtkWindow* whose page view sits in a
//                           // GtkOverlay, or that GtkOverlay* itself
//
// The container goes over the overlay's main child (the page); a window
// without an overlay gets its child wrapped into a new one. The video takes
// no pointer or keyboard input: both reach the page underneath. Page content
// that lies over the video (menus, toasts, the error panel) is sent with
// "set_bounds" as `holes`: rectangles {x, y, w, h} in page coordinates that
// the video window's shape leaves out, so the page shows there.
//
// Threads: every method runs on the module's loop thread. With a GTK display
// that is the GTK main thread; without one (headless server, tests) the
// module runs its own dispatch thread and libVLC with dummy outputs.
// ovp_call from any other thread waits until the method has run there.
#include <memory>

#ifdef __cplusplus
extern "C" {
#endif

// (context as registered, event name, payload: one compact JSON object).
// Both texts belong to the module and live for the duration of the call.
typedef void (*ovp_event_callback)(void* context, const char* event, const char* payload_json);

void ovp_set_callback(void* context, ovp_event_callback callback);
// window: GtkWindow* or GtkOverlay*; null does nothing. Queued on the loop
// thread; only the first attach builds views.
void ovp_attach(void* window);
// Answers {"ok": value} or {"error": text}; the caller frees it with ovp_free.
char* ovp_call(const char* method, const char* args_json);
void ovp_free(char* reply);

#ifdef __cplusplus
}

#include "playback/native/display_awake.h"

namespace orvane::native_video {

class MainLoop;

struct ModuleOptions {
    std::shared_ptr<MainLoop> loop;    // null: chosen as described above
    bool dummy_outputs = false;        // --vout=dummy --aout=dummy --no-xlib
    bool discard_audio = false;        // decode sound into a silent sink (volume and mute still apply)
    std::unique_ptr<DisplayAwake> display_awake;  // null: the session's screen saver service
};

// Chooses how the module's single instance runs. Only effective before the
// first C function call; later calls change nothing and answer false.
bool configure_module(ModuleOptions options);

}  // namespace orvane::native_video
#endif
