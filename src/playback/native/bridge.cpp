// The four C functions of the video module and its single instance.
#include <gdk/gdk.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "playback/native/display_awake.h"
#include "playback/native/main_loop.h"
#include "playback/native/native_player.h"
#include "playback/native/native_video.h"

namespace orvane::native_video {
namespace {

// This mutex guards g_options, g_configured and g_instance together, so configure_module and the
// first shared() call cannot interleave.
std::mutex g_instance_mutex;
ModuleOptions g_options;
bool g_configured = false;
NativePlayer* g_instance = nullptr;  // lives until the process ends

NativePlayer& shared() {
    std::lock_guard lock(g_instance_mutex);
    if (!g_instance) {
        PlayerOptions o;
        o.loop = std::move(g_options.loop);
        o.dummy_outputs = g_options.dummy_outputs;
        o.discard_audio = g_options.discard_audio;
        o.display_awake = std::move(g_options.display_awake);
        // Outputs are chosen by probing for a GTK display only when nothing was configured and no
        // loop was supplied; configured options are kept as given.
        if (!g_configured && !o.loop) {
            // A GTK display means the desktop window; otherwise run headless.
            o.dummy_outputs = gdk_display_get_default() == nullptr;
            o.discard_audio = o.dummy_outputs;
        }
        // Players with dummy outputs get their own dispatch thread; the rest use the GTK main
        // loop.
        if (!o.loop) o.loop = o.dummy_outputs ? make_dispatch_loop() : make_gtk_main_loop();
        if (!o.display_awake) o.display_awake = make_screensaver_inhibitor();
        g_configured = true;
        g_instance = new NativePlayer(std::move(o));
    }
    return *g_instance;
}

}  // namespace

bool configure_module(ModuleOptions options) {
    std::lock_guard lock(g_instance_mutex);
    // Options are taken once and only before the player exists; shared() also sets g_configured,
    // so a call after first use returns false and changes nothing.
    if (g_configured || g_instance) return false;
    g_options = std::move(options);
    g_configured = true;
    return true;
}

}  // namespace orvane::native_video

using orvane::native_video::shared;

extern "C" {

void ovp_set_callback(void* context, ovp_event_callback callback) { shared().set_callback(context, callback); }

void ovp_attach(void* window) {
    if (!window) return;
    shared().attach(window);
}

// The reply is a malloc'd copy; the caller hands it back to ovp_free, which releases it with
// std::free.
char* ovp_call(const char* method, const char* args_json) {
    return strdup(shared().call(method, args_json).c_str());
}

void ovp_free(char* reply) { std::free(reply); }

}  // extern "C"
