#include "x11_surface.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "x11_identity.h"
#include "pm/utf8.h"
#include "x11_keys.h"
#include "x11_signals.h"

namespace pm::x11 {
namespace {

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask
    | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;

// The Motif hints' "decorations" field is the one that counts: none of them.
constexpr long kMotifDecorationsFlag = 2;

// How long after a map or a move of ours a window manager's placement may
// still count as its answer to it, rather than as a move of its own (the
// user's, a tool's): the answer itself, or the map, ends the wait sooner.
constexpr Millis kAnswerWait = 1000;
constexpr Millis kAnswerAfterMap = 50;

} // namespace

DeviceRect ClampedRect(DeviceRect r) { return ClampDeviceRect(r); }

Surface::Surface(Connection& c, const PixelFormat& format, Colormap colormap, const InputMethod* im,
    const SurfaceSpec& spec, ::Window owner, const ProcessHints& process)
    : connection_(c)
    , role_(spec.role)
    , rect_(ClampedRect(spec.rect))
    , presenter_(c, format)
{
    if (!c.alive())
        return;
    Display* d = c.display();
    XSetWindowAttributes a {};
    // No background: the server leaves what was there until we present, so
    // nothing flashes in a background colour first.
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.colormap = colormap;
    a.bit_gravity = NorthWestGravity;
    a.event_mask = kEventMask;
    a.override_redirect = role_ == SurfaceRole::Overlay ? True : False;
    a.save_under = role_ == SurfaceRole::Overlay ? True : False;
    const unsigned long mask
        = CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask | CWOverrideRedirect | CWSaveUnder;
    window_ = OwnedWindow(c,
        XCreateWindow(d, c.root(), rect_.x, rect_.y, static_cast<unsigned>(rect_.width),
            static_cast<unsigned>(rect_.height), 0, format.depth, InputOutput, format.visual, mask, &a));
    gc_ = OwnedGc(c, XCreateGC(d, window(), 0, nullptr));
    XSetGraphicsExposures(d, gc_.get(), False);
    given_ = { rect_.width, rect_.height };
    // White, the ground a window's paint erases to.
    background_ = format.visualClass == TrueColor || format.visualClass == DirectColor
        ? format.redMask | format.greenMask | format.blueMask
        : WhitePixel(d, c.screen());

    if (managed() && im) {
        input_ = InputContext::create(*im, window());
        if (input_ && input_->eventMask() != 0)
            XSelectInput(d, window(), kEventMask | input_->eventMask());
    }
    describeToWindowManager(owner, process);
    setTitle(spec.title);
}

Surface::~Surface() = default;

void Surface::windowDestroyed()
{
    window_.release();
    shown_ = false;
}

void Surface::describeToWindowManager(::Window owner, const ProcessHints& process)
{
    Display* d = connection_.display();
    const ::Window w = window();
    SetProcessProperties(connection_, w);

    XWMHints hints {};
    hints.flags = InputHint | StateHint;
    hints.input = managed() ? True : False;
    hints.initial_state = NormalState;
    if (managed()) {
        // The window lists group our windows under the leader and show the
        // program's icon for each.
        if (process.leader != None) {
            hints.flags |= WindowGroupHint;
            hints.window_group = process.leader;
            const std::array<long, 1> leader { static_cast<long>(process.leader) };
            connection_.setProperty(w, connection_.atom(AtomId::WmClientLeader), XA_WINDOW, leader);
        }
        if (process.iconPixmap != None) {
            hints.flags |= IconPixmapHint;
            hints.icon_pixmap = process.iconPixmap;
            if (process.iconMask != None) {
                hints.flags |= IconMaskHint;
                hints.icon_mask = process.iconMask;
            }
        }
        if (!process.netWmIcon.empty())
            connection_.setProperty(w, connection_.atom(AtomId::NetWmIcon), XA_CARDINAL, process.netWmIcon);
    }
    XSetWMHints(d, w, &hints);

    const Atom type = role_ == SurfaceRole::Frame ? connection_.atom(AtomId::NetWmWindowTypeNormal)
        : role_ == SurfaceRole::Dialog            ? connection_.atom(AtomId::NetWmWindowTypeDialog)
                                                  : connection_.atom(AtomId::NetWmWindowTypeDnd);
    const std::array<long, 1> types { static_cast<long>(type) };
    connection_.setProperty(w, connection_.atom(AtomId::NetWmWindowType), XA_ATOM, types);
    if (!managed())
        return;

    Atom protocols = connection_.atom(AtomId::WmDeleteWindow);
    XSetWMProtocols(d, w, &protocols, 1);
    const std::array<long, 5> motif { kMotifDecorationsFlag, 0, 0, 0, 0 };
    connection_.setProperty(w, connection_.atom(AtomId::MotifWmHints), connection_.atom(AtomId::MotifWmHints), motif);
    setSizeHints();

    if (role_ == SurfaceRole::Dialog) {
        if (owner != None)
            XSetTransientForHint(d, w, owner);
        const std::array<long, 1> state { static_cast<long>(connection_.atom(AtomId::NetWmStateSkipTaskbar)) };
        connection_.setProperty(w, connection_.atom(AtomId::NetWmState), XA_ATOM, state);
    }
}

void Surface::setSizeHints()
{
    // A fixed size and a position the user asked for, for the client area
    // itself (static gravity), so that a window manager puts the window
    // exactly where the core says, frame or no frame.
    XSizeHints hints {};
    hints.flags = PPosition | USPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    hints.x = rect_.x;
    hints.y = rect_.y;
    hints.width = rect_.width;
    hints.height = rect_.height;
    hints.min_width = hints.max_width = rect_.width;
    hints.min_height = hints.max_height = rect_.height;
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(connection_.display(), window(), &hints);
}

void Surface::setRect(DeviceRect r)
{
    if (!connection_.alive() || gone())
        return;
    const DeviceRect asked = ClampedRect(r);
    if (asked != rect_) {
        awaitingAnswerUntil_ = MonotonicMillis() + kAnswerWait;
        awaitingMap_ = false;
    }
    rect_ = asked;
    // The hints first: a window manager holds a fixed-size window to the
    // size they give.
    if (managed())
        setSizeHints();
    configureSerial_ = NextRequest(connection_.display());
    XMoveResizeWindow(connection_.display(), window(), rect_.x, rect_.y, static_cast<unsigned>(rect_.width),
        static_cast<unsigned>(rect_.height));
}

std::optional<DevicePoint> Surface::configured(const XConfigureEvent& e)
{
    // An overlay goes only where the core puts it. News sent before our own
    // last move is overtaken by it (its own news follows).
    if (!managed() || gone() || e.serial < configureSerial_)
        return std::nullopt;
    given_ = { e.width, e.height };
    // A real event for a window inside a window manager's frame gives the
    // place in the frame; the window manager's synthetic one (ICCCM 4.1.5)
    // gives the place on the root.
    const bool placeKnown = e.send_event || parentIsRoot_;
    const bool sizeAsAsked = e.width == rect_.width && e.height == rect_.height;
    const bool placeAsAsked = !placeKnown || (e.x == rect_.x && e.y == rect_.y);
    if (MonotonicMillis() < awaitingAnswerUntil_) {
        // The first news after a move of ours is the answer to it; after a
        // map, the first that tells the place on the root.
        if (sizeAsAsked && placeAsAsked) {
            if (!awaitingMap_ || placeKnown)
                awaitingAnswerUntil_ = 0;
            return std::nullopt;
        }
        // The window manager's answer to a map or a move of ours is not what
        // was asked. Some hold a new floating window to a minimum size
        // whatever its size hints say (i3), or move one that stands partly
        // off the screen (fluxbox), yet follow the window's own request once
        // they manage it: asked once more, the window gets its size and
        // place. One that still says no (a tiling layout) has its way: the
        // core follows its place, and the room past our pixels shows the
        // window's ground.
        awaitingAnswerUntil_ = 0;
        configureSerial_ = NextRequest(connection_.display());
        XMoveResizeWindow(connection_.display(), window(), rect_.x, rect_.y, static_cast<unsigned>(rect_.width),
            static_cast<unsigned>(rect_.height));
        return std::nullopt;
    }
    if (placeAsAsked)
        return std::nullopt;
    rect_.x = e.x;
    rect_.y = e.y;
    return DevicePoint { e.x, e.y };
}

void Surface::setTitle(std::string_view title)
{
    if (!connection_.alive() || gone())
        return;
    const std::string utf8 = ValidUtf8(title);
    const std::string latin1 = Utf8ToLatin1(utf8);
    const Atom utf8Type = connection_.atom(AtomId::Utf8String);
    connection_.setProperty(window(), XA_WM_NAME, XA_STRING, latin1);
    connection_.setProperty(window(), XA_WM_ICON_NAME, XA_STRING, latin1);
    connection_.setProperty(window(), connection_.atom(AtomId::NetWmName), utf8Type, utf8);
    connection_.setProperty(window(), connection_.atom(AtomId::NetWmIconName), utf8Type, utf8);
}

void Surface::show(bool visible)
{
    if (!connection_.alive() || gone())
        return;
    Display* d = connection_.display();
    if (visible) {
        // An unmapped window keeps nothing that was put on it.
        if (!shown_) {
            awaitingAnswerUntil_ = MonotonicMillis() + kAnswerWait;
            awaitingMap_ = true;
        }
        if (managed()) {
            // A window manager reads the hints when the window is mapped.
            setSizeHints();
            XMapWindow(d, window());
        } else {
            XMapRaised(d, window());
        }
    } else if (managed()) {
        XWithdrawWindow(d, window(), connection_.screen());
    } else {
        XUnmapWindow(d, window());
    }
    shown_ = visible;
}

void Surface::mapped()
{
    // The window manager has shown the window. Some tell its place only now
    // (fluxbox), in the same breath; some never tell an unchanged one
    // (openbox): a move that comes later is its own doing (or a tool's).
    if (awaitingMap_)
        awaitingAnswerUntil_ = std::min(awaitingAnswerUntil_, MonotonicMillis() + kAnswerAfterMap);
}


void Surface::fillBeyondPixels(const DeviceRect& r)
{
    if (!connection_.alive() || gone() || (given_.width <= rect_.width && given_.height <= rect_.height))
        return;
    Display* d = connection_.display();
    XSetForeground(d, gc_.get(), background_);
    const auto fill = [&](DeviceRect area) {
        const int left = std::max(area.x, r.x);
        const int top = std::max(area.y, r.y);
        const int right = std::min(area.x + area.width, r.x + r.width);
        const int bottom = std::min(area.y + area.height, r.y + r.height);
        if (right > left && bottom > top)
            XFillRectangle(d, window(), gc_.get(), left, top, static_cast<unsigned>(right - left),
                static_cast<unsigned>(bottom - top));
    };
    fill({ rect_.width, 0, std::max(0, given_.width - rect_.width), given_.height });
    fill({ 0, rect_.height, std::min(rect_.width, given_.width), std::max(0, given_.height - rect_.height) });
}

std::size_t Surface::present(const PixelView& pixels, DeviceRect damage)
{
    if (!connection_.alive() || gone())
        return 0;
    return presenter_.present(window(), gc_.get(), pixels, damage);
}

void Surface::presentTile(const PixelView& tile, DevicePoint at)
{
    if (connection_.alive() && !gone())
        presenter_.presentTile(window(), gc_.get(), tile, at, { rect_.width, rect_.height });
}

} // namespace pm::x11
