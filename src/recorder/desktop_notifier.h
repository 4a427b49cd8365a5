#pragma once
// Desktop notifications (a title and a body) through the desktop
// notification service on the session bus.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

class DesktopNotifier {
public:
    // The program's name as the notification service shows it.
    explicit DesktopNotifier(std::string app_name);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Shows one notification; false when no service could show it (the
    // first such failure is logged, the next ones only after a success).
    bool show(const std::string& title, const std::string& body);

private:
    bool ensure_init();
    std::mutex mutex_;
    std::string app_name_;
    bool initialised_ = false;
    bool warned_ = false;
};

}  // namespace orvane
