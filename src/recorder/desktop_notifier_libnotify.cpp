/*
 * Shows desktop notifications through libnotify. The library is set up lazily on the first show,
 * and only when a session bus is configured; it is shut down when the notifier is destroyed. One
 * mutex serialises setup, showing and shutdown. A failure is logged once, and only again after a
 * success in between.
 */
#include <libnotify/notify.h>

#include "core/log.h"
#include "core/session_bus.h"
#include "recorder/desktop_notifier.h"

namespace orvane {

namespace {

constexpr std::string_view kRecorderLog = "korvalink_lib::recorder";

}  // namespace

DesktopNotifier::DesktopNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

DesktopNotifier::~DesktopNotifier() {
    std::lock_guard lock(mutex_);
    if (initialised_) notify_uninit();
}

bool DesktopNotifier::ensure_init() {
    if (initialised_) return true;
    // Without a bus, setup is not attempted and initialised_ stays false, so every later show
    // tries again.
    if (!session_bus_configured()) return false;
    initialised_ = notify_init(app_name_.c_str());
    return initialised_;
}

bool DesktopNotifier::show(const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex_);
    std::string failure = "no desktop session bus";
    bool shown = false;
    if (ensure_init()) {
        NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
        GError* error = nullptr;
        shown = notify_notification_show(n, &error);
        // Keeps the service's own message when it gives one, and a generic text otherwise.
        if (!shown) failure = error ? error->message : "the notification service did not answer";
        if (error) g_error_free(error);
        // The notification object is released whether or not it was shown.
        g_object_unref(n);
    }
    if (shown) {
        warned_ = false;
    } else if (!warned_) {
        warned_ = true;
        log::warn(kRecorderLog, "desktop notifications unavailable: " + failure);
    }
    return shown;
}

}  // namespace orvane
