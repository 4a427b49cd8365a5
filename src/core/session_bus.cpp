/*
 * Finds a session bus from a non-empty address variable, or else a "bus" entry in a non-empty
 * runtime directory; filesystem errors mean none.
 */
#include "core/session_bus.h"

#include <cstdlib>
#include <filesystem>

namespace orvane {

bool session_bus_configured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
    }
    return false;
}

}  // namespace orvane
