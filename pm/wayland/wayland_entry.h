// The Wayland backend's row in the program's table of backends, the one
// header of pm/wayland the program includes. The backend itself is a module
// (wayland_module.h) that the row loads only when the environment names a
// compositor, so that a start on any other desktop maps none of libwayland,
// xkbcommon or the backend's code.
#pragma once

#include "pm/backend.h"

namespace pm::wayland {

// "wayland", WAYLAND_DISPLAY. The module is looked for at the path the build
// gives as PM_WAYLAND_MODULE ("$ORIGIN" is the executable's folder).
BackendEntry Entry();

} // namespace pm::wayland
