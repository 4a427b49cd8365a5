#pragma once
// Whether this process has a D-Bus session bus to talk to. Without one, GLib
// would try to autolaunch a bus (and leave its daemons running), so callers
// of the desktop services look here first.
namespace orvane {

bool session_bus_configured();

}  // namespace orvane
