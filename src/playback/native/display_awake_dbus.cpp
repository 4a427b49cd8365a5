// Idle inhibition through org.freedesktop.ScreenSaver, which GNOME, KDE,
// Xfce and most screen lockers answer.
#include <gio/gio.h>

#include <cstdlib>
#include <optional>

#include "playback/native/display_awake.h"

namespace orvane::native_video {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr int kTimeoutMs = 1000;

// Holds at most one inhibition, identified by the cookie the service returned; the bus connection
// is opened on the first begin and kept until destruction.
class ScreenSaverInhibitor : public DisplayAwake {
public:
    ~ScreenSaverInhibitor() override {
        end();
        if (bus_) g_object_unref(bus_);
    }

    void begin(const std::string& reason) override {
        // A begin while already inhibited does nothing, so repeated begins need only one end.
        if (cookie_) return;
        GDBusConnection* bus = connection();
        if (!bus) return;
        GError* error = nullptr;
        // NO_AUTO_START makes the call fail when no screen saver service runs instead of starting
        // one; kTimeoutMs bounds the blocking wait.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kService, kPath, kService, "Inhibit", g_variant_new("(ss)", "Orvane Player", reason.c_str()),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, &error);
        // On failure cookie_ stays empty, so the matching end sends nothing.
        if (!reply) {
            g_clear_error(&error);
            return;
        }
        guint32 cookie = 0;
        g_variant_get(reply, "(u)", &cookie);
        g_variant_unref(reply);
        cookie_ = cookie;
    }

    void end() override {
        if (!cookie_ || !bus_) return;
        GVariant* reply = g_dbus_connection_call_sync(bus_, kService, kPath, kService, "UnInhibit",
                                                      g_variant_new("(u)", *cookie_), nullptr,
                                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        // The cookie is dropped whether or not UnInhibit succeeded, so a failed release is not
        // retried.
        cookie_.reset();
    }

private:
    GDBusConnection* connection() {
        if (bus_) return bus_;
        // Without an address GLib would autolaunch a bus that outlives us.
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // bus_ stays null here, so the address is checked again on every later begin.
        if (!address || !*address) return nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        return bus_;
    }

    GDBusConnection* bus_ = nullptr;
    std::optional<guint32> cookie_;
};

}  // namespace

std::unique_ptr<DisplayAwake> make_screensaver_inhibitor() { return std::make_unique<ScreenSaverInhibitor>(); }

}  // namespace orvane::native_video
