#include "session.h"

#include <cstdio>
#include <cstdlib>

#include "font.h"

namespace pm {
namespace {

BackendFactory& nativeFactory()
{
    static BackendFactory factory = nullptr;
    return factory;
}

} // namespace

void Session::installBackend(std::unique_ptr<Backend> b)
{
    reset();
    sessionEnded = false;
    backend_ = std::move(b);
}

bool Session::openBackend()
{
    if (!backend_)
        if (auto factory = nativeFactory())
            backend_ = factory();
    return backend_ != nullptr;
}

[[gnu::hot]] Backend& Session::backend()
{
    if (!backend_) {
        if (!openBackend()) {
            // The process entry says why before it gets here; a caller that
            // skipped it has nothing to draw on.
            std::fputs("zorvik: no desktop could be opened\n", stderr);
            std::exit(1);
        }
    }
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

void SetNativeBackendFactory(BackendFactory factory) { nativeFactory() = factory; }

bool OpenDesktop() { return Session::get().openBackend(); }

} // namespace pm
