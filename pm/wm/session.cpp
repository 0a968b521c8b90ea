#include "session.h"

#include <cstdlib>

#include "font.h"

namespace pm {

void Session::installBackend(std::unique_ptr<Backend> b)
{
    reset();
    sessionEnded = false;
    backend_ = std::move(b);
}

[[gnu::hot]] Backend& Session::backend()
{
    // The process entry opens the desktop before anything needs it; a caller
    // that skipped it, where none opens, has nothing to draw on (the reason
    // is said by then).
    if (!backend_ && !openBackend())
        std::exit(1);
    return *backend_;
}

[[gnu::hot]] Window* Session::find(HWND hwnd)
{
    auto it = windows.find(hwnd);
    return it == windows.end() || !it->second ? nullptr : it->second.get();
}

void Session::reset()
{
    for (auto& [hwnd, w] : windows)
        if (w && w->top)
            DestroyTopLevelNative(*w);
    windows.clear();
    topLevels.clear();
    classes.clear();
    posted.clear();
    timers.clear();
    wallOffset.reset();
    active = focus = capture = NULLHANDLE;
    lastMousePos.reset();
    lastPress.reset();
    insertMode = true;
    hmq = NULLHANDLE;
    hab = NULLHANDLE;
}

void UseBackend(std::unique_ptr<Backend> backend) { Session::get().installBackend(std::move(backend)); }

Backend* CurrentBackend()
{
    auto& s = Session::get();
    return s.haveBackend() ? &s.backend() : nullptr;
}

void SetBuiltinClasses(std::span<const BuiltinClass> classes) { Session::get().builtinClasses = classes; }


} // namespace pm
