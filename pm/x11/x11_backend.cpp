// The X11 desktop. Surfaces are plain top-level windows that the window
// manager is asked to leave undecorated and exactly where the core puts them;
// everything the core draws arrives as finished pixels. Events from X and
// from signals are translated into the backend's events, and the wait sleeps
// in poll() on the connection and the signal pipe until the next deadline.
//
// When the server goes away the program is not ended: one Quit is reported,
// and from then on every call does nothing, so the program can save its
// settings and end as after any other quit.
#include "x11_backend.h"

#include <X11/XKBlib.h>
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "pm/runtime.h"

#include "x11_display.h"
#include "x11_events.h"
#include "x11_flush.h"
#include "x11_identity.h"
#include "x11_image.h"
#include "x11_input.h"
#include "x11_keys.h"
#include "x11_monitors.h"
#include "x11_selection.h"
#include "x11_signals.h"
#include "x11_surface.h"
#include "x11_workarea.h"

namespace pm::x11 {
namespace {

constexpr int kGrabAttempts = 5;
constexpr auto kGrabRetryDelay = std::chrono::milliseconds(10);

class X11Backend final : public Backend {
public:
    explicit X11Backend(std::unique_ptr<Connection> connection);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    DeviceSize screenSize() const override { return { connection_->width(), connection_->height() }; }
    double dpi() const override { return connection_->dpi(); }
    DeviceRect workArea() const override { return QueryWorkArea(*connection_).value_or(Backend::workArea()); }
    std::vector<Monitor> monitors() const override;
    FontRendering fontRendering() const override { return connection_->fontRendering(); }
    SurfaceId createSurface(const SurfaceSpec& spec) override;
    void destroySurface(SurfaceId id) override;
    void setSurfaceRect(SurfaceId id, DeviceRect rect) override;
    void setSurfaceTitle(SurfaceId id, std::string_view title) override;
    void showSurface(SurfaceId id, bool visible) override;
    void raiseSurface(SurfaceId id) override;
    [[gnu::hot]] void present(SurfaceId id, const PixelView& pixels, DeviceRect damage) override;
    bool showsTiles() const override { return true; }
    [[gnu::hot]] void presentTile(SurfaceId id, const PixelView& tile, DevicePoint at) override;
    bool grabInput(SurfaceId id) override;
    void releaseInput() override;
    DevicePoint pointerPosition() const override;
    [[gnu::hot]] std::optional<Event> nextEvent() override;
    [[gnu::hot]] void waitForEvent(std::optional<Millis> deadline) override;
    Millis now() const override { return MonotonicMillis(); }
    [[gnu::hot]] Millis wallOffset() const override;
    void setClipboardText(std::string_view utf8, bool primary) override { selections_.own(primary, utf8, lastTime_); }
    std::optional<std::string> clipboardText(bool primary) override { return selections_.read(primary, lastTime_); }

private:
    bool alive() const { return connection_->alive(); }
    Display* display() const { return connection_->display(); }
    [[gnu::hot]] Surface* find(SurfaceId id) const;
    // The input method, opened when first asked for; nullptr when there is none.
    InputMethod* inputMethod();
    // The surface of a window, 0 for none of ours.
    SurfaceId idOf(::Window w) const;

    // Reads whatever X and the signals have for us into the queue, without
    // waiting.
    void pump();
    // One X event into the core's: through the table of kinds below.
    void translate(XEvent& ev);
    struct Translation {
        int type;
        void (X11Backend::*handle)(XEvent&);
    };
    static const Translation kTranslations[];
    void onExpose(XEvent& ev);
    void onButton(XEvent& ev);
    void onMotion(XEvent& ev);
    void onKey(XEvent& ev);
    void onFocusIn(XEvent& ev);
    void onFocusOut(XEvent& ev);
    void onDestroy(XEvent& ev);
    void onMap(XEvent& ev);
    void onUnmap(XEvent& ev);
    void onClientMessage(XEvent& ev);
    void onConfigure(XEvent& ev);
    void onReparent(XEvent& ev);
    void onSelection(XEvent& ev);
    void onMapping(XEvent& ev);
    void pointerEvent(EventKind kind, SurfaceId id, int button, int x, int y, int rootX, int rootY, unsigned state);
    void keyEvent(SurfaceId id, XKeyEvent& key);
    void focusOut(SurfaceId id, const XFocusChangeEvent& focus);
    void focusLost(SurfaceId id);
    // Queues an event that carries no more than its kind and surface.
    void report(EventKind kind, SurfaceId id = 0);
    void requestActivation(const Surface& s);

    std::unique_ptr<Connection> connection_; // first in, last out
    Selections selections_ { *connection_ };
    SignalPipe signals_;
    PixelFormat format_;
    OwnedColormap ownColormap_; // only for a visual other than the screen's
    Colormap colormap_ = None;
    std::unique_ptr<InputMethod> inputMethod_;
    bool inputMethodTried_ = false;
    // Asked for when placement first needs the monitors: a start that
    // places nothing asks the server nothing of them.
    mutable std::optional<MonitorWatch> monitorWatch_;
    ClientLeader leader_;
    std::unique_ptr<IconPixmaps> icon_; // made for the first surface that brings one
    std::map<SurfaceId, std::unique_ptr<Surface>> surfaces_;
    EventQueue queue_;
    SurfaceId nextId_ = 1;
    std::optional<SurfaceId> grab_;
    unsigned long grabSerial_ = 0;   // our own grab's focus change is no loss
    unsigned long ungrabSerial_ = 0; // nor is our own release
    Time lastTime_ = CurrentTime;
    bool quitReported_ = false;
    // Whether a read may find something: poll said so, or requests went out
    // after the last read (NextRequest has moved past readUpTo_). Reading only
    // then spares an empty read at a wake-up that sent nothing.
    bool socketMayHold_ = true;
    unsigned long readUpTo_ = 0;
    bool signalsMayHold_ = true;
    std::map<unsigned, Time> keysDown_; // keycode -> time of its last press
};

X11Backend::X11Backend(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection))
    , format_(PixelFormat::choose(*connection_))
    , leader_(*connection_, CommandLine())
{
    Display* d = display();
    if (format_.isDefault) {
        colormap_ = DefaultColormap(d, connection_->screen());
    } else {
        ownColormap_ = OwnedColormap(*connection_, XCreateColormap(d, connection_->root(), format_.visual, AllocNone));
        colormap_ = ownColormap_.get();
    }
    // A held key repeats as presses alone, as PM reports it.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    // The root's size changes with the screen's.
    XSelectInput(d, connection_->root(), StructureNotifyMask);
    XFlush(d);
}

X11Backend::~X11Backend()
{
    if (grab_)
        releaseInput();
    // Windows and their input contexts go before the input method and the
    // connection.
    surfaces_.clear();
}

InputMethod* X11Backend::inputMethod()
{
    // Opening one reads the locale's compose table, most of what a start
    // would cost: only a window that takes typed text pays for it, once.
    if (!inputMethodTried_) {
        inputMethodTried_ = true;
        inputMethod_ = InputMethod::open(*connection_);
    }
    return inputMethod_.get();
}

std::vector<Monitor> X11Backend::monitors() const
{
    if (!alive())
        return Backend::monitors();
    if (!monitorWatch_)
        monitorWatch_.emplace(*connection_);
    std::vector<Monitor> known = monitorWatch_->monitors();
    if (known.empty())
        return Backend::monitors();
    return WithWorkArea(std::move(known), workArea());
}

Surface* X11Backend::find(SurfaceId id) const
{
    const auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : it->second.get();
}

SurfaceId X11Backend::idOf(::Window w) const
{
    if (w == None)
        return 0;
    for (const auto& [id, s] : surfaces_)
        if (s->window() == w)
            return id;
    return 0;
}

SurfaceId X11Backend::createSurface(const SurfaceSpec& spec)
{
    const SurfaceId id = nextId_++;
    ::Window owner = None;
    if (const Surface* o = find(spec.transientFor))
        owner = o->window();
    if (spec.icon && (!icon_ || icon_->images() != spec.icon.get()))
        icon_ = std::make_unique<IconPixmaps>(*connection_, spec.icon);
    ProcessHints process;
    process.leader = leader_.window();
    if (icon_ && spec.icon) {
        process.iconPixmap = icon_->pixmap();
        process.iconMask = icon_->mask();
        process.netWmIcon = icon_->netWmIcon();
    }
    const InputMethod* im = spec.takesText ? inputMethod() : nullptr;
    surfaces_.emplace(id, std::make_unique<Surface>(*connection_, format_, colormap_, im, spec, owner, process));
    socketMayHold_ = true; // the icon's mask goes out through XCB, past Xlib's count
    return id;
}

void X11Backend::destroySurface(SurfaceId id)
{
    if (grab_ == id)
        releaseInput();
    queue_.forget(id);
    surfaces_.erase(id);
}

void X11Backend::setSurfaceRect(SurfaceId id, DeviceRect rect)
{
    if (Surface* s = find(id))
        s->setRect(rect);
}

void X11Backend::setSurfaceTitle(SurfaceId id, std::string_view title)
{
    if (Surface* s = find(id))
        s->setTitle(title);
}

void X11Backend::showSurface(SurfaceId id, bool visible)
{
    if (Surface* s = find(id))
        s->show(visible);
}

void X11Backend::raiseSurface(SurfaceId id)
{
    Surface* s = find(id);
    if (!s || s->gone() || !alive())
        return;
    XRaiseWindow(display(), s->window());
    if (s->managed() && s->shown())
        requestActivation(*s);
}

void X11Backend::requestActivation(const Surface& s)
{
    if (!connection_->windowManagerRunning()) {
        // Nobody else hands out the focus.
        XSetInputFocus(display(), s.window(), RevertToParent, CurrentTime);
        return;
    }
    XEvent ev {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = s.window();
    ev.xclient.message_type = connection_->atom(AtomId::NetActiveWindow);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1; // asked for by the application
    ev.xclient.data.l[1] = static_cast<long>(lastTime_);
    ev.xclient.data.l[2] = 0;
    XSendEvent(display(), connection_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void X11Backend::present(SurfaceId id, const PixelView& pixels, DeviceRect damage)
{
    if (Surface* s = find(id))
        s->present(pixels, damage);
}

void X11Backend::presentTile(SurfaceId id, const PixelView& tile, DevicePoint at)
{
    if (Surface* s = find(id))
        s->presentTile(tile, at);
}

bool X11Backend::grabInput(SurfaceId id)
{
    Surface* s = find(id);
    if (!s || !s->shown() || !alive())
        return false;
    Display* d = display();
    const ::Window w = s->window();
    // Another client's grab (a window manager's key binding, a menu) may be
    // about to end; it is worth a short wait.
    const auto attempt = [&](auto grab) {
        for (int i = 0; i < kGrabAttempts && alive(); ++i) {
            const int result = grab();
            if (result == GrabSuccess)
                return true;
            if (result != AlreadyGrabbed && result != GrabFrozen)
                return false;
            std::this_thread::sleep_for(kGrabRetryDelay);
        }
        return false;
    };
    const unsigned pointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (!attempt([&] {
            return XGrabPointer(d, w, False, pointerEvents, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        }))
        return false;
    if (!attempt([&] {
            grabSerial_ = NextRequest(d);
            return XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        })) {
        if (alive()) {
            XUngrabPointer(d, CurrentTime);
            XFlush(d);
        }
        return false;
    }
    grab_ = id;
    return true;
}

void X11Backend::releaseInput()
{
    grab_.reset();
    if (!alive())
        return;
    Display* d = display();
    XUngrabPointer(d, CurrentTime);
    ungrabSerial_ = NextRequest(d);
    XUngrabKeyboard(d, CurrentTime);
    XFlush(d);
}

DevicePoint X11Backend::pointerPosition() const
{
    if (!alive())
        return {};
    ::Window root = None;
    ::Window child = None;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display(), connection_->root(), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return {};
    return { rootX, rootY };
}

std::optional<Event> X11Backend::nextEvent()
{
    if (queue_.empty())
        pump();
    return queue_.pop();
}

Millis X11Backend::wallOffset() const { return WallOffsetMillis(); }

void X11Backend::waitForEvent(std::optional<Millis> deadline)
{
    // The start is over: a signal from now on is seen here.
    signals_.listen();
    for (;;) {
        pump(); // which flushes what we have sent before anything sleeps
        if (!queue_.empty())
            return;
        std::int64_t remaining = 0;
        if (deadline) {
            remaining = *deadline * 1'000'000 - MonotonicNanos();
            if (remaining <= 0)
                return;
        } else if (!alive()) {
            return; // nothing can come any more: let the program end
        }
        std::array<pollfd, 2> fds {};
        nfds_t count = 0;
        if (alive())
            fds[count++] = { ConnectionNumber(display()), POLLIN, 0 };
        if (signals_.readEnd() >= 0)
            fds[count++] = { signals_.readEnd(), POLLIN, 0 };
        // The exact rest of the time: no early wake-up that would only find
        // the deadline a fraction of a millisecond away.
        timespec timeout { static_cast<time_t>(remaining / 1'000'000'000), static_cast<long>(remaining % 1'000'000'000) };
        const int ready = ppoll(fds.data(), count, deadline ? &timeout : nullptr, nullptr);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready < 0) {
            signalsMayHold_ = true; // a signal's handler has written the pipe
            continue;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (alive() && fds[i].fd == ConnectionNumber(display()))
                socketMayHold_ = true;
            else
                signalsMayHold_ = true;
        }
        // Readable or interrupted: the next round reads it. Data that holds no
        // event for the core (a reply, a window manager's notifications) keeps
        // us asleep.
    }
}

void X11Backend::pump()
{
    if (alive()) {
        Display* d = display();
        // What was sent goes out first: an answer may depend on it.
        FlushWithoutReading(d);
        // XCB polls the socket before every write and takes in whatever has
        // come: once anything went out since our last read, events may wait
        // in its queue, where poll() on the socket cannot see them. One read
        // (which takes XCB's queue into Xlib's) then comes before any sleep,
        // and another when handling those events sent requests of its own.
        for (;;) {
            if (socketMayHold_ || NextRequest(d) != readUpTo_) {
                socketMayHold_ = false;
                XEventsQueued(d, QueuedAfterReading);
                readUpTo_ = NextRequest(d);
            }
            while (alive() && XEventsQueued(d, QueuedAlready) > 0) {
                XEvent ev {};
                XNextEvent(d, &ev);
                if (inputMethod_ && XFilterEvent(&ev, None))
                    continue;
                translate(ev);
            }
            if (!alive())
                break;
            FlushWithoutReading(d);
            if (NextRequest(d) == readUpTo_)
                break;
        }
        queue_.flushExposes(now());
    }
    const bool signalled = signalsMayHold_ && signals_.drain();
    signalsMayHold_ = false;
    if (signalled)
        report(EventKind::Quit);
    if (!alive() && !quitReported_) {
        quitReported_ = true;
        grab_.reset();
        report(EventKind::Quit);
    }
}

// Each kind of X event the backend heeds, and what it makes of it; the
// others are dropped.
const X11Backend::Translation X11Backend::kTranslations[] = {
    { Expose, &X11Backend::onExpose },
    { ButtonPress, &X11Backend::onButton },
    { ButtonRelease, &X11Backend::onButton },
    { MotionNotify, &X11Backend::onMotion },
    { KeyPress, &X11Backend::onKey },
    { KeyRelease, &X11Backend::onKey },
    { FocusIn, &X11Backend::onFocusIn },
    { FocusOut, &X11Backend::onFocusOut },
    { DestroyNotify, &X11Backend::onDestroy },
    { MapNotify, &X11Backend::onMap },
    { UnmapNotify, &X11Backend::onUnmap },
    { ClientMessage, &X11Backend::onClientMessage },
    { ConfigureNotify, &X11Backend::onConfigure },
    { ReparentNotify, &X11Backend::onReparent },
    { SelectionRequest, &X11Backend::onSelection },
    { SelectionClear, &X11Backend::onSelection },
    { SelectionNotify, &X11Backend::onSelection },
    { MappingNotify, &X11Backend::onMapping },
};

void X11Backend::translate(XEvent& ev)
{
    // The extensions' events, whose numbers the server gives out.
    if (monitorWatch_ && monitorWatch_->handle(ev))
        return;
    if (ev.type == connection_->shmCompletionEvent()) {
        const auto& done = reinterpret_cast<const XShmCompletionEvent&>(ev);
        if (Surface* s = find(idOf(done.drawable)))
            s->shmCompleted(done.shmseg);
        return;
    }
    for (const Translation& t : kTranslations)
        if (t.type == ev.type) {
            (this->*t.handle)(ev);
            return;
        }
}

void X11Backend::onExpose(XEvent& ev)
{
    const auto& x = ev.xexpose;
    if (const SurfaceId id = idOf(x.window)) {
        find(id)->exposed({ x.x, x.y, x.width, x.height });
        Event e;
        e.kind = EventKind::Damaged;
        e.surface = id;
        e.damage = { x.x, x.y, x.width, x.height };
        queue_.push(std::move(e));
    }
}

void X11Backend::onButton(XEvent& ev)
{
    const auto& b = ev.xbutton;
    lastTime_ = b.time;
    if (const int button = PmButtonFor(b.button); button != 0)
        pointerEvent(ev.type == ButtonPress ? EventKind::ButtonDown : EventKind::ButtonUp, idOf(b.window), button, b.x,
            b.y, b.x_root, b.y_root, b.state);
}

void X11Backend::onMotion(XEvent& ev)
{
    const auto& m = ev.xmotion;
    lastTime_ = m.time;
    pointerEvent(EventKind::Motion, idOf(m.window), 0, m.x, m.y, m.x_root, m.y_root, m.state);
}

void X11Backend::onKey(XEvent& ev)
{
    lastTime_ = ev.xkey.time;
    keyEvent(idOf(ev.xkey.window), ev.xkey);
}

void X11Backend::onFocusIn(XEvent& ev)
{
    if (Surface* s = find(idOf(ev.xfocus.window)); s && s->input() && ev.xfocus.detail != NotifyPointer)
        s->input()->setFocus(true);
}

void X11Backend::onFocusOut(XEvent& ev) { focusOut(idOf(ev.xfocus.window), ev.xfocus); }

void X11Backend::onDestroy(XEvent& ev)
{
    // Another client (xdotool windowclose, a window manager's kill)
    // destroyed one of our windows: the desktop wants it closed. Our own
    // destroyed windows are no longer ours by the time the news comes.
    if (const SurfaceId id = idOf(ev.xdestroywindow.window)) {
        find(id)->windowDestroyed();
        if (grab_ == id)
            grab_.reset();
        report(EventKind::CloseRequest, id);
    }
}

void X11Backend::onMap(XEvent& ev)
{
    if (Surface* s = find(idOf(ev.xmap.window)))
        s->mapped();
}

void X11Backend::onUnmap(XEvent& ev)
{
    // An unmapped window cannot hold a grab.
    if (const SurfaceId id = idOf(ev.xunmap.window); id != 0 && grab_ == id)
        focusLost(id);
}

void X11Backend::onClientMessage(XEvent& ev)
{
    const auto& c = ev.xclient;
    if (c.message_type == connection_->atom(AtomId::WmProtocols) && c.format == 32
        && static_cast<Atom>(c.data.l[0]) == connection_->atom(AtomId::WmDeleteWindow))
        if (const SurfaceId id = idOf(c.window))
            report(EventKind::CloseRequest, id);
}

void X11Backend::onConfigure(XEvent& ev)
{
    // The screen's size, or a window manager moving one of our windows (the
    // user with its help, a tool, its placement): the core follows, so that
    // a drag starts from where the window really is.
    if (ev.xconfigure.window == connection_->root()) {
        // The size is asked for rather than taken from the news: with
        // Xinerama the server also tells of one screen's own root under the
        // same id (Xephyr does, when RandR is asked about it).
        XWindowAttributes root {};
        if (XGetWindowAttributes(display(), connection_->root(), &root))
            connection_->setScreenSize(root.width, root.height);
        if (monitorWatch_)
            monitorWatch_->forget();
    } else if (const SurfaceId id = idOf(ev.xconfigure.window)) {
        if (const auto at = find(id)->configured(ev.xconfigure)) {
            Event e;
            e.kind = EventKind::Moved;
            e.surface = id;
            e.rootPosition = *at;
            e.time = now();
            queue_.push(std::move(e));
        }
    }
}

void X11Backend::onReparent(XEvent& ev)
{
    if (Surface* s = find(idOf(ev.xreparent.window)))
        s->reparented(ev.xreparent.parent == connection_->root());
}

void X11Backend::onSelection(XEvent& ev) { selections_.handle(ev); }

void X11Backend::onMapping(XEvent& ev)
{
    if (ev.xmapping.request != MappingPointer)
        XRefreshKeyboardMapping(&ev.xmapping);
}

void X11Backend::pointerEvent(
    EventKind kind, SurfaceId id, int button, int x, int y, int rootX, int rootY, unsigned state)
{
    if (id == 0)
        return;
    Event e;
    e.kind = kind;
    e.surface = id;
    e.button = button;
    e.position = { x, y };
    e.rootPosition = { rootX, rootY };
    e.modifiers = ModifiersFor(state, NoSymbol, false);
    e.time = now();
    queue_.push(std::move(e));
}

void X11Backend::keyEvent(SurfaceId id, XKeyEvent& key)
{
    const bool up = key.type == KeyRelease;
    // With detectable auto-repeat a held key comes as presses without
    // releases: a press of a key that is down is a repeat. The mark is not
    // dropped when a surface loses the focus, since a held key's repeats go
    // on into the dialog that its press opened. A release missed while
    // another program had the keyboard shows as a press long after the key's
    // last one: that is a new press.
    bool repeat = false;
    if (up) {
        keysDown_.erase(key.keycode);
    } else if (auto [it, fresh] = keysDown_.try_emplace(key.keycode, key.time); !fresh) {
        unsigned delay = 660;
        unsigned interval = 40;
        XkbGetAutoRepeatRate(display(), XkbUseCoreKbd, &delay, &interval);
        repeat = key.time >= it->second && key.time - it->second <= delay + interval + 250;
        it->second = key.time;
    }
    Surface* s = find(id);
    if (!s)
        return;
    // Text comes with the press only; the release names the key.
    KeyLookup lookup = !up && s->input() ? s->input()->lookup(key) : LookupKey(key);
    Event e;
    e.kind = EventKind::Key;
    e.surface = id;
    e.keyUp = up;
    e.repeat = repeat;
    e.virtualKey = VirtualKeyFor(lookup.keysym);
    if (!up) {
        e.text = PrintableText(lookup.text);
        // Ctrl with a letter types a control character, which PM reports as
        // the letter with KC_CTRL.
        if (e.text.empty() && e.virtualKey == 0 && (key.state & ControlMask))
            e.text = PrintableText(KeysymToUtf8(lookup.keysym));
    }
    e.modifiers = ModifiersFor(key.state, lookup.keysym, up);
    e.time = now();
    if (e.virtualKey == 0 && e.text.empty())
        return; // nothing PM has a name for
    queue_.push(std::move(e));
}

void X11Backend::focusOut(SurfaceId id, const XFocusChangeEvent& focus)
{
    Surface* s = find(id);
    if (!s || focus.detail == NotifyPointer || focus.detail == NotifyInferior)
        return;
    switch (focus.mode) {
    case NotifyGrab:
        // Someone else took the keyboard; when we took it ourselves the
        // surface keeps it.
        if (focus.serial == grabSerial_ && grab_)
            return;
        break;
    case NotifyUngrab:
        // The end of our grab: lost only if we did not end it.
        if (!grab_ || focus.serial == ungrabSerial_)
            return;
        break;
    default:
        break;
    }
    if (s->input())
        s->input()->setFocus(false);
    focusLost(id);
}

void X11Backend::report(EventKind kind, SurfaceId id)
{
    Event e;
    e.kind = kind;
    e.surface = id;
    e.time = now();
    queue_.push(std::move(e));
}

void X11Backend::focusLost(SurfaceId id)
{
    if (grab_ == id)
        grab_.reset();
    report(EventKind::FocusLost, id);
}

} // namespace

std::unique_ptr<Backend> OpenBackend()
{
    auto connection = Connection::open();
    if (!connection)
        return nullptr;
    return std::make_unique<X11Backend>(std::move(connection));
}

namespace {

// Whether the server answers is the connection's to find out: asking first
// would connect twice.
bool DisplayIsSet()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

} // namespace

BackendEntry Entry() { return BackendEntry { "x11", "X11", "DISPLAY", &DisplayIsSet, &OpenBackend }; }

} // namespace pm::x11
