#pragma once
// What the rest of the program may ask of the desktop window "main": run work
// on the GTK main thread, query and change the window, and reach its native
// widgets. AppState::shell points to one (null in headless mode). Every window
// call must be made on the main thread; failures answer false or nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {

// A rectangle in physical pixels of the desktop.
struct ScreenRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

enum class WindowEvent { Moved, Resized, CloseRequested };

class ShellHost {
public:
    virtual ~ShellHost() = default;

    // Queues task on the GTK main thread; runs it at once when already there.
    virtual void run_on_main_thread(std::function<void()> task) = 0;
    virtual bool on_main_thread() const = 0;

    virtual bool is_maximized() = 0;
    virtual bool is_minimized() = 0;
    // The frame's top-left corner and the outer size (frame included).
    virtual std::optional<ScreenRect> outer_bounds() = 0;
    virtual std::optional<std::vector<ScreenRect>> monitors() = 0;
    virtual bool move_to(std::int64_t x, std::int64_t y) = 0;
    // Sets the outer size (frame included) as closely as the system allows.
    virtual bool resize_to(std::int64_t width, std::int64_t height) = 0;
    virtual bool center() = 0;
    virtual bool maximize() = 0;

    // One handler for the window's move, resize and close-request events,
    // called on the main thread. The close proceeds once it returns.
    virtual void set_window_event_handler(std::function<void(WindowEvent)> handler) = 0;

    // Native handles for the video module: the GtkWindow and the GtkOverlay
    // whose main child is the web view (typed void* to keep GTK out of here).
    virtual void* native_window() = 0;
    virtual void* native_overlay() = 0;
};

}  // namespace orvane
