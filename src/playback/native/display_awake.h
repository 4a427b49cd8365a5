#pragma once
// Keeps the display from going idle while something plays.
#include <memory>
#include <string>

namespace orvane::native_video {

class DisplayAwake {
public:
    virtual ~DisplayAwake() = default;
    // Failures (no session bus, no screen saver service) are ignored.
    virtual void begin(const std::string& reason) = 0;
    virtual void end() = 0;
};

// The freedesktop ScreenSaver interface on the session bus (Inhibit and
// UnInhibit). Without a session bus it does nothing.
std::unique_ptr<DisplayAwake> make_screensaver_inhibitor();

}  // namespace orvane::native_video
