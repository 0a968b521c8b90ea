// The Wayland backend as a module: everything else in it is hidden, so the
// process sees this one name.
#include "wayland_module.h"

#include "wayland_backend.h"

extern "C" [[gnu::visibility("default")]] const pm::wayland::ModuleCalls* pm_wayland_module_calls()
{
    static const pm::wayland::ModuleCalls calls { &pm::wayland::CanRun, &pm::wayland::OpenBackend };
    return &calls;
}
