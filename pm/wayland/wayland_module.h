// What the Wayland module (wayland_module.cpp, built as a loadable object of
// its own with libwayland and xkbcommon) offers the entry that loads it
// (wayland_entry.cpp): the backend's two calls, through one C name.
//
// The module takes from the process the few calls of the layer that keep
// process-wide state or would otherwise be copied (module_imports.list): the
// executable exports exactly those.
#pragma once

#include <memory>

#include "pm/backend.h"

namespace pm::wayland {

struct ModuleCalls {
    bool (*canRun)();
    std::unique_ptr<Backend> (*open)();
};

} // namespace pm::wayland

// The module's one exported name; what it points to lives as long as the
// process.
#define PM_WAYLAND_MODULE_CALLS "pm_wayland_module_calls"
extern "C" const pm::wayland::ModuleCalls* pm_wayland_module_calls();
