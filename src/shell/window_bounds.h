#pragma once
// The main window remembers where it was: the close handler stores its
// bounds and maximised state in the settings, and the next start puts it
// back when the saved place still reaches a connected monitor.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "settings/settings.h"
#include "core/shell_host.h"

namespace orvane {

struct AppState;

enum class Placement {
    Keep,    // no saved bounds: the configured size and place stay
    Center,  // too small, or no monitor shows enough of it
    Apply,   // move to (x, y), then resize
};

// Pure choice of the restore step (bounds: frame top-left and outer size,
// physical pixels). monitors is nullopt when the list could
// not be had (the bounds are then applied untested).
Placement choose_placement(const std::optional<WindowBounds>& saved,
                           const std::optional<std::vector<ScreenRect>>& monitors);

// Enough of the window on monitor m: 200 px across and 20 px of its 40 px top strip.
bool reaches_monitor(const WindowBounds& b, const ScreenRect& m);

// Restore step of the set-up: reads a settings snapshot and places the window.
void restore_main_window(AppState& state);

// Installs the main window's event handler: "window:layout" on every move and
// resize; at close, saves bounds and maximised state and stops the external
// players (stop_all_players may be empty while there are none).
void install_main_window_handler(const std::shared_ptr<AppState>& state,
                                 std::function<void()> stop_all_players = {});

// The close step alone, for the handler and its tests.
void save_main_window_on_close(AppState& state, ShellHost& window);

}  // namespace orvane
