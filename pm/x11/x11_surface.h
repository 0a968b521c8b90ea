// One top-level surface: its window and what the window manager is told
// about it, its graphics context, its input context and its presenter.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pm/backend.h"
#include "x11_display.h"
#include "x11_image.h"
#include "x11_input.h"

namespace pm::x11 {

// A server resource freed with `Free` while the connection lives. After the
// server has gone there is nothing left to free on its side, except for
// handles that also hold memory of ours (`clientSide`), whose free call Xlib
// still carries out without the server.
template <typename Handle, auto Free, bool clientSide = false>
class Owned {
public:
    Owned() = default;
    Owned(const Connection& c, Handle h)
        : connection_(&c)
        , handle_(h)
    {
    }
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept
        : connection_(other.connection_)
        , handle_(other.handle_)
    {
        other.handle_ = Handle {};
    }
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            reset();
            connection_ = other.connection_;
            handle_ = other.handle_;
            other.handle_ = Handle {};
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Handle get() const { return handle_; }
    // Someone else freed it: forget it without a request.
    void release() { handle_ = Handle {}; }
    void reset()
    {
        if (handle_ && connection_ && (clientSide || connection_->alive()))
            Free(connection_->display(), handle_);
        handle_ = Handle {};
    }

private:
    const Connection* connection_ = nullptr;
    Handle handle_ {};
};

using OwnedWindow = Owned<::Window, &XDestroyWindow>;
using OwnedGc = Owned<GC, &XFreeGC, true>;
using OwnedColormap = Owned<Colormap, &XFreeColormap>;
using OwnedPixmap = Owned<Pixmap, &XFreePixmap>;

// What every managed surface of the process names: its client leader and its
// icon (None and an empty span when there is none).
struct ProcessHints {
    ::Window leader = None;
    Pixmap iconPixmap = None;
    Pixmap iconMask = None;
    std::span<const long> netWmIcon;
};

class Surface {
public:
    // `colormap` fits the format's visual; `owner` is the window a dialog
    // belongs to (or None).
    Surface(Connection& c, const PixelFormat& format, Colormap colormap, const InputMethod* im,
        const SurfaceSpec& spec, ::Window owner, const ProcessHints& process);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    ::Window window() const { return window_.get(); }
    // Another client destroyed the window: nothing more is sent for it.
    void windowDestroyed();
    bool gone() const { return window_.get() == None; }
    SurfaceRole role() const { return role_; }
    bool managed() const { return role_ != SurfaceRole::Overlay; }
    bool shown() const { return shown_; }
    const DeviceRect& rect() const { return rect_; }
    InputContext* input() const { return input_.get(); }

    void setRect(DeviceRect r);
    // What a ConfigureNotify for the window says: the top-left corner that a
    // window manager (or the server, without one) gave it, when that is news
    // to the core; nullopt otherwise.
    std::optional<DevicePoint> configured(const XConfigureEvent& e);
    // A MapNotify: the window manager has shown the window.
    void mapped();
    // A ReparentNotify: whether the window is a child of the root again.
    void reparented(bool toRoot) { parentIsRoot_ = toRoot; }
    void setTitle(std::string_view title);
    void show(bool visible);
    // Returns the bytes of pixels sent.
    [[gnu::hot]] std::size_t present(const PixelView& pixels, DeviceRect damage);
    [[gnu::hot]] void presentTile(const PixelView& tile, DevicePoint at);
    // The server lost the window's pixels there (an Expose): the room past
    // the core's pixels gets its ground again; the core presents the rest.
    void exposed(const DeviceRect& r) { fillBeyondPixels(r); }
    void shmCompleted(ShmSeg segment) { presenter_.completed(segment); }

private:
    void describeToWindowManager(::Window owner, const ProcessHints& process);
    void setSizeHints();
    // Grounds the part of `r` that lies past the pixels the core draws.
    void fillBeyondPixels(const DeviceRect& r);

    Connection& connection_;
    SurfaceRole role_;
    DeviceRect rect_;
    bool shown_ = false;
    bool parentIsRoot_ = true;
    // The request that last moved the window: news older than it is stale.
    unsigned long configureSerial_ = 0;
    // The size the server last gave the window, which a window manager may
    // have made larger than rect_; and until when a window manager's
    // placement is its answer to our last map or move (0: none awaited).
    DeviceSize given_;
    Millis awaitingAnswerUntil_ = 0;
    bool awaitingMap_ = false; // the wait is for a map, not for a move
    unsigned long background_ = 0; // the window's ground as a pixel
    OwnedWindow window_;
    OwnedGc gc_;
    std::unique_ptr<InputContext> input_; // before the window goes
    Presenter presenter_;
};

// What X can hold: 16-bit positions, sizes from 1 to 32767. A far position
// stays far off the screen on its own side instead of wrapping round.
DeviceRect ClampedRect(DeviceRect r);

} // namespace pm::x11
