// The Wayland row of the program's table, in the executable: it loads the
// backend's module the first time the row is asked, and only where the
// environment names a compositor. The module stays loaded for the process:
// the backend it opens is its code.
#include "wayland_entry.h"

#include <dlfcn.h>

#include <string>

#include "pm/identity.h"
#include "wayland_environment.h"
#include "wayland_module.h"

namespace pm::wayland {
namespace {

// nullptr when the module cannot be loaded (said once on stderr: the
// install is broken, and the desktop falls back to the next row).
const ModuleCalls* LoadModule()
{
    void* handle = dlopen(PM_WAYLAND_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        SayOnStderr(std::string("cannot load the Wayland backend: ") + (why ? why : PM_WAYLAND_MODULE));
        return nullptr;
    }
    auto calls = reinterpret_cast<const ModuleCalls* (*)()>(dlsym(handle, PM_WAYLAND_MODULE_CALLS));
    if (!calls) {
        SayOnStderr("cannot load the Wayland backend: " PM_WAYLAND_MODULE " has no " PM_WAYLAND_MODULE_CALLS);
        return nullptr;
    }
    return calls();
}

const ModuleCalls* Module()
{
    static const ModuleCalls* const calls = LoadModule();
    return calls;
}

bool CanRun()
{
    if (!EnvironmentNamesCompositor())
        return false;
    const ModuleCalls* calls = Module();
    return calls && calls->canRun();
}

std::unique_ptr<Backend> Open()
{
    if (!EnvironmentNamesCompositor())
        return nullptr;
    const ModuleCalls* calls = Module();
    return calls ? calls->open() : nullptr;
}

} // namespace

BackendEntry Entry() { return BackendEntry { "wayland", "Wayland", "WAYLAND_DISPLAY", &CanRun, &Open }; }

} // namespace pm::wayland
