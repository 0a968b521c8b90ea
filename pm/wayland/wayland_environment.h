// Whether the environment names a Wayland compositor: the look that both
// the entry (before it loads the module) and the connection make.
#pragma once

#include <cstdlib>

namespace pm::wayland {

inline bool EnvironmentNamesCompositor()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    return (display && *display) || (socket && *socket);
}

} // namespace pm::wayland
