/*
 * Decides where the main window opens and records its frame when it closes. restore_main_window
 * reads a settings snapshot and asks for the monitors only when the saved size is large enough.
 * choose_placement then picks Keep, Center or Apply, using reaches_monitor as the test for each
 * monitor. install_main_window_handler hooks the window events; on close it calls
 * save_main_window_on_close, which writes the bounds into the settings through update.
 */
#include "shell/window_bounds.h"

#include <algorithm>
#include <exception>

#include "core/app_state.h"
#include "core/log.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {
constexpr std::int64_t kMinWidth = 400;
constexpr std::int64_t kMinHeight = 300;
constexpr std::int64_t kMinOverlapX = 200;
constexpr std::int64_t kTopStrip = 40;
constexpr std::int64_t kMinStripOverlap = 20;
}  // namespace

bool reaches_monitor(const WindowBounds& b, const ScreenRect& m) {
    // 64-bit arithmetic: x + width of a 32-bit pair may not fit in 32 bits.
    const std::int64_t x = b.x, y = b.y, w = b.w;
    // A negative value means there is no overlap. Example: monitor x 0 width 1920 and window x
    // 1800 w 800 give min(1920, 2600) - max(1800, 0) = 120, which is below 200, so the test fails.
    const std::int64_t across = std::min(m.x + m.width, x + w) - std::max(x, m.x);
    // The window's top strip is [y, y+40). A window at y -30 on a monitor at y 0 gives min(1080,
    // 10) - 0 = 10, which is below 20.
    const std::int64_t strip = std::min(m.y + m.height, y + kTopStrip) - std::max(y, m.y);
    return across >= kMinOverlapX && strip >= kMinStripOverlap;
}

Placement choose_placement(const std::optional<WindowBounds>& saved,
                           const std::optional<std::vector<ScreenRect>>& monitors) {
    if (!saved) return Placement::Keep;
    // The size test comes first, so a window that is too small is centred even when the monitor
    // list is unknown.
    if (saved->w < kMinWidth || saved->h < kMinHeight) return Placement::Center;
    if (!monitors) return Placement::Apply;
    // An empty list, as opposed to nullopt, runs no loop iteration and leads to Center.
    for (const auto& m : *monitors) {
        if (reaches_monitor(*saved, m)) return Placement::Apply;
    }
    return Placement::Center;
}

void restore_main_window(AppState& state) {
    // Without a shell or settings nothing happens, not even the maximise.
    if (!state.shell || !state.settings) return;
    ShellHost& window = *state.shell;
    const Settings settings = settings_snapshot(*state.settings);
    const auto& saved = settings.main_window_bounds;
    // Only ask for the monitors when the size test passed.
    std::optional<std::vector<ScreenRect>> monitors;
    // This mirrors the size test in choose_placement, so monitors() is called only when its answer
    // can matter.
    if (saved && saved->w >= kMinWidth && saved->h >= kMinHeight) monitors = window.monitors();
    switch (choose_placement(saved, monitors)) {
        case Placement::Keep:
            break;
        case Placement::Center:
            window.center();
            break;
        case Placement::Apply:
            window.move_to(saved->x, saved->y);
            window.resize_to(saved->w, saved->h);
            break;
    }
    // This runs after each of the three placements, so a centred or kept window is still maximised
    // when the flag is set.
    if (settings.main_window_maximized) window.maximize();
}

void save_main_window_on_close(AppState& state, ShellHost& window) {
    // The window is queried before update and the lambda only reads the captured values.
    // state.settings must be non-null here, because it is dereferenced without a check.
    const bool maximized = window.is_maximized();
    const bool minimized = window.is_minimized();
    const std::optional<ScreenRect> outer = window.outer_bounds();
    try {
        state.settings->update([&](Settings& s) {
            // A minimised window's place says nothing about where the user wants it.
            if (minimized) return;
            s.main_window_maximized = maximized;
            // A maximised frame is not stored, so the bounds from the last unmaximised close stay.
            // The size is checked before the casts because a width of -1 would become 4294967295
            // as uint32.
            if (outer && !maximized && outer->width >= 0 && outer->height >= 0) {
                s.main_window_bounds = WindowBounds{static_cast<std::int32_t>(outer->x),
                                                    static_cast<std::int32_t>(outer->y),
                                                    static_cast<std::uint32_t>(outer->width),
                                                    static_cast<std::uint32_t>(outer->height)};
            }
        });
    } catch (const std::exception& e) {
        // The run ends with this close; the in-memory values are all that is lost.
        log::warn(log::kCore, std::string("saving the window bounds failed: ") + e.what());
    }
}

void install_main_window_handler(const std::shared_ptr<AppState>& state, std::function<void()> stop_all_players) {
    if (!state || !state->shell) return;
    // The handler captures a weak reference, so it does not keep AppState alive. Events that
    // arrive after AppState is gone are dropped.
    std::weak_ptr<AppState> weak = state;
    state->shell->set_window_event_handler([weak, stop = std::move(stop_all_players)](WindowEvent event) {
        auto state = weak.lock();
        if (!state) return;
        switch (event) {
            case WindowEvent::Moved:
            case WindowEvent::Resized:
                state->events->emit("window:layout", nullptr);
                break;
            case WindowEvent::CloseRequested:
                // The bounds are saved before the players are stopped. state->events in the Moved
                // case is used without a null check.
                if (state->settings) save_main_window_on_close(*state, *state->shell);
                if (stop) stop();
                break;
        }
    });
}

}  // namespace orvane
