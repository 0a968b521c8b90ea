// The message queue: posted messages, input from the backend, paint and timer
// messages, and the sleep in between.
//
// WinGetMsg takes, in this order: a posted message, then (after turning the
// backend's input into posted messages) a WM_PAINT for a window with an
// invalid area, then a WM_TIMER whose tick is due. With nothing to do it
// sleeps in the backend until the next timer deadline or the next event: no
// polling, one wake-up per tick.
//
// Mouse input carries the keys held (mp2's high word). A second press of a
// button on the same window within SV_DBLCLKTIME and the SV_CXDBLCLK by
// SV_CYDBLCLK box comes as WM_BUTTONnDBLCLK instead of WM_BUTTONnDOWN, so a
// double click reads DOWN, UP, DBLCLK, UP; WinDefWindowProc gives a window
// that does not handle it the press instead.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "font.h"
#include "session.h"
#include "trace.h"

using pm::Session;
using pm::Window;

namespace pm {
namespace {

Window* TopLevelForSurface(SurfaceId id)
{
    auto& s = Session::get();
    for (HWND h : s.topLevels)
        if (Window* w = s.find(h); w && w->top && w->top->native == id)
            return w;
    return nullptr;
}

// The deepest visible child under a point given in w's coordinates; the point
// comes back in the coordinates of the window found. Statics are transparent
// to the mouse (CS_MOUSETRANSPARENT), as in PM: a group box drawn over its
// controls lets the clicks through to them.
Window* HitTest(Window& w, POINTL& pt)
{
    auto& s = Session::get();
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
        Window* c = s.find(*it);
        if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)
            || (c->classStyle & pm::CS_MOUSETRANSPARENT))
            continue;
        if (pt.x >= c->x && pt.x < c->x + c->cx && pt.y >= c->y && pt.y < c->y + c->cy) {
            pt.x -= c->x;
            pt.y -= c->y;
            return HitTest(*c, pt);
        }
    }
    return &w;
}

void Post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, Millis time, POINTL ptl = {})
{
    auto& s = Session::get();
    QMSG q {};
    q.hwnd = hwnd;
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    q.time = static_cast<ULONG>(time);
    q.ptl = ptl;
    s.posted.push_back(PostedMsg { q });
}

ULONG ButtonMessage(int button, bool down)
{
    switch (button) {
    case 1:
        return down ? WM_BUTTON1DOWN : WM_BUTTON1UP;
    case 2:
        return down ? WM_BUTTON2DOWN : WM_BUTTON2UP;
    case 3:
        return down ? WM_BUTTON3DOWN : WM_BUTTON3UP;
    default:
        return WM_NULL;
    }
}

// A close request goes to the frame's client, whose default processing ends
// the message loop.
void PostClose(Window& top, Millis time)
{
    const HWND client = WinWindowFromID(top.hwnd, FID_CLIENT);
    Post(client ? client : top.hwnd, WM_CLOSE, nullptr, nullptr, time);
}

// Whether a press makes a double click with the one before it: the same
// button on the same window, soon enough and near enough. The press is
// remembered for the next one; a double click is not, so that a third press
// starts afresh.
bool IsDoubleClick(const Event& e, HWND target, POINTL at)
{
    auto& s = Session::get();
    const auto& last = s.lastPress;
    const bool twice = last && last->button == e.button && last->hwnd == target && e.time >= last->time
        && e.time - last->time <= kDoubleClickMs && std::abs(at.x - last->at.x) <= kDoubleClickBox / 2
        && std::abs(at.y - last->at.y) <= kDoubleClickBox / 2;
    if (twice)
        s.lastPress.reset();
    else
        s.lastPress = Session::Press { e.button, target, at, e.time };
    return twice;
}

void MouseEvent(const Event& e)
{
    auto& s = Session::get();
    Window* top = TopLevelForSurface(e.surface);
    if (!top)
        return;
    const int screenHeight = s.backend().screenSize().height;
    const POINTL desktop { e.rootPosition.x, screenHeight - 1 - e.rootPosition.y };
    Window* target = nullptr;
    POINTL pt { e.position.x, top->cy - 1 - e.position.y };
    if (Window* cap = s.find(s.capture)) {
        target = cap;
        pt = desktop;
        WinMapWindowPoints(HWND_DESKTOP, cap->hwnd, &pt, 1);
    } else {
        target = HitTest(*top, pt);
    }
    ULONG msg = WM_MOUSEMOVE;
    if (e.kind != EventKind::Motion)
        msg = ButtonMessage(e.button, e.kind == EventKind::ButtonDown);
    if (msg == WM_NULL)
        return;
    if (e.kind == EventKind::ButtonDown && IsDoubleClick(e, target->hwnd, desktop))
        msg += WM_BUTTON1DBLCLK - WM_BUTTON1DOWN;
    if (e.kind == EventKind::ButtonDown && s.active != top->hwnd)
        WinSetActiveWindow(HWND_DESKTOP, top->hwnd);
    const USHORT held = e.modifiers & (KC_SHIFT | KC_CTRL | KC_ALT);
    Post(target->hwnd, msg, MPFROM2SHORT(static_cast<USHORT>(pt.x), static_cast<USHORT>(pt.y)), MPFROM2SHORT(0, held),
        e.time, desktop);
}

void KeyEvent(const Event& e)
{
    auto& s = Session::get();
    HWND target = s.focus;
    const bool toFocus = s.find(target) != nullptr;
    if (!toFocus) {
        Window* top = s.find(s.active);
        if (!top)
            top = TopLevelForSurface(e.surface);
        if (!top)
            return;
        const HWND client = WinWindowFromID(top->hwnd, FID_CLIENT);
        target = client ? client : top->hwnd;
    }
    USHORT flags = e.modifiers;
    if (e.keyUp)
        flags |= KC_KEYUP;
    else if (e.repeat)
        flags |= KC_PREVDOWN;
    const std::u32string chars = DecodeUtf8(e.text);
    if (chars.empty()) {
        if (e.virtualKey == 0)
            return;
        Post(target, WM_CHAR, MPFROM2SHORT(static_cast<USHORT>(flags | KC_VIRTUALKEY), 1),
            MPFROM2SHORT(0, e.virtualKey), e.time);
        s.posted.back().toFocus = toFocus;
        return;
    }
    bool first = true;
    for (char32_t ch : chars) {
        USHORT f = flags | KC_CHAR;
        USHORT vk = 0;
        if (first && e.virtualKey) {
            f |= KC_VIRTUALKEY;
            vk = e.virtualKey;
        }
        first = false;
        const USHORT code = ch > 0xFFFF ? 0xFFFD : static_cast<USHORT>(ch);
        Post(target, WM_CHAR, MPFROM2SHORT(f, 1), MPFROM2SHORT(code, vk), e.time);
        s.posted.back().toFocus = toFocus;
    }
}

[[gnu::hot]] void PumpBackendEvents()
{
    auto& s = Session::get();
    auto& backend = s.backend();
    while (auto e = backend.nextEvent()) {
        switch (e->kind) {
        case EventKind::ButtonDown:
        case EventKind::ButtonUp:
        case EventKind::Motion:
            MouseEvent(*e);
            break;
        case EventKind::Key:
            KeyEvent(*e);
            break;
        case EventKind::CloseRequest:
            if (Window* top = TopLevelForSurface(e->surface))
                PostClose(*top, e->time);
            break;
        case EventKind::Quit: {
            // The session ends: every application frame is asked to close,
            // which lets the program save its state and end normally.
            s.sessionEnded = true;
            bool any = false;
            for (HWND h : std::vector<HWND>(s.topLevels))
                if (Window* w = s.find(h); w && w->owner == NULLHANDLE && w->className == WC_FRAME) {
                    PostClose(*w, e->time);
                    any = true;
                }
            if (!any)
                Post(NULLHANDLE, WM_QUIT, nullptr, nullptr, e->time);
            break;
        }
        case EventKind::Damaged:
            if (Window* top = TopLevelForSurface(e->surface); top && top->top->pixels) {
                // What the desktop lost goes to it again; the rest it holds.
                const DeviceRect& d = e->damage;
                PresentTopLevel(*top, RECTL { d.x, top->cy - (d.y + d.height), d.x + d.width, top->cy - d.y });
            }
            break;
        case EventKind::FocusLost:
            ++s.inputLost;
            break;
        case EventKind::Moved:
            if (Window* top = TopLevelForSurface(e->surface))
                FollowDesktopMove(*top, e->rootPosition);
            break;
        }
    }
}

// The first window, parents before children, that needs painting.
[[gnu::hot]] Window* FindInvalid(Window& w)
{
    if (!(w.style & WS_VISIBLE))
        return nullptr;
    if (w.invalid)
        return &w;
    auto& s = Session::get();
    for (HWND h : w.children)
        if (Window* c = s.find(h))
            if (Window* found = FindInvalid(*c))
                return found;
    return nullptr;
}

[[gnu::hot]] Window* WindowToPaint()
{
    auto& s = Session::get();
    for (HWND h : s.topLevels)
        if (Window* w = s.find(h); w && w->top && w->top->shown)
            if (Window* found = FindInvalid(*w))
                return found;
    return nullptr;
}

constexpr Millis kSecond = 1000;

Millis FloorDiv(Millis a, Millis b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// The wall clock's offset from the monotonic one. The backend reads the two
// clocks one after the other and rounds, so the offset can flicker by a
// millisecond; keeping the last one while a new reading is at most 1 ms
// above it gives every timer the same deadline for the same second (and is
// still never ahead of the wall clock, as one below it would be).
[[gnu::hot]] Millis SteadyWallOffset(Session& s)
{
    const Millis fresh = s.backend().wallOffset();
    if (!s.wallOffset || fresh < *s.wallOffset || fresh > *s.wallOffset + 1)
        s.wallOffset = fresh;
    return *s.wallOffset;
}

// Sets the next tick of a timer that is started or has just ticked at `now`.
// A timer of whole seconds ticks at the first second of the wall clock after
// now + period - 1 s: the first tick at the next second, then one a period
// later, and one that is handled late still ticks on its second. Worked out
// from the wall clock each time, a wall clock that is set or steps gives one
// tick at the old moment and the next on the new second: no burst and no gap.
// Every such timer, in this process or another one that keeps the rule,
// wakes at the same moment.
[[gnu::hot]] void ScheduleTick(Timer& t, Millis now)
{
    if (t.period % kSecond != 0) {
        // Ticks stay on the grid start + n * period however late this one
        // is handled; ticks missed while busy are not made up.
        const Millis periods = (now - t.start) / t.period + 1;
        t.next = t.start + periods * t.period;
        return;
    }
    const Millis offset = SteadyWallOffset(Session::get());
    const Millis wall = now + offset + t.period - kSecond;
    t.next = (FloorDiv(wall, kSecond) + 1) * kSecond - offset;
}

} // namespace

} // namespace pm

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto& s = Session::get();
    if (s.hmq == NULLHANDLE || (hwnd != NULLHANDLE && !s.find(hwnd)))
        return FALSE;
    pm::Post(hwnd, msg, mp1, mp2, s.backend().now());
    return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window* w = Session::get().find(hwnd);
    if (!w)
        return nullptr;
    return pm::SendTo(*w, msg, mp1, mp2);
}

[[gnu::hot]] BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND, ULONG, ULONG)
{
    auto& s = Session::get();
    if (!qmsg || hab == NULLHANDLE || s.hmq == NULLHANDLE) {
        if (qmsg)
            *qmsg = QMSG {};
        return FALSE;
    }
    auto& backend = s.backend();
    for (;;) {
        pm::PumpBackendEvents();
        while (!s.posted.empty()) {
            QMSG q = s.posted.front().qmsg;
            const bool toFocus = s.posted.front().toFocus;
            s.posted.pop_front();
            if (toFocus && s.find(s.focus))
                q.hwnd = s.focus;
            if (q.hwnd != NULLHANDLE && !s.find(q.hwnd))
                continue; // its window is gone
            *qmsg = q;
            if (q.msg >= WM_MOUSEFIRST && q.msg <= WM_MOUSELAST)
                s.lastMousePos = q.ptl;
            return q.msg != WM_QUIT;
        }
        const pm::Millis now = backend.now();
        if (Window* w = pm::WindowToPaint()) {
            *qmsg = QMSG {};
            qmsg->hwnd = w->hwnd;
            qmsg->msg = WM_PAINT;
            qmsg->time = static_cast<ULONG>(now);
            return TRUE;
        }
        pm::Timer* due = nullptr;
        pm::Millis deadline = std::numeric_limits<pm::Millis>::max();
        for (auto& t : s.timers) {
            if (t.next <= now && (!due || t.next < due->next))
                due = &t;
            deadline = std::min(deadline, t.next);
        }
        if (due) {
            *qmsg = QMSG {};
            qmsg->hwnd = due->hwnd;
            qmsg->msg = WM_TIMER;
            qmsg->mp1 = MPFROMSHORT(static_cast<USHORT>(due->id));
            qmsg->time = static_cast<ULONG>(now);
            pm::ScheduleTick(*due, now);
            return TRUE;
        }
        // The first wait ends the start: what it left on the stack goes.
        static bool started = false;
        if (!started) {
            started = true;
            pm::GiveBackUnusedStack();
        }
        if (deadline == std::numeric_limits<pm::Millis>::max())
            backend.waitForEvent(std::nullopt);
        else
            backend.waitForEvent(deadline);
    }
}

[[gnu::hot]] MRESULT WinDispatchMsg(HAB, QMSG* qmsg)
{
    if (!qmsg)
        return nullptr;
    Window* w = Session::get().find(qmsg->hwnd);
    if (!w || !w->proc)
        return nullptr;
    pm::TraceMessage(pm::TraceRecord::Kind::Posted, qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
    pm::ProcScope scope(w->builtin);
    return w->proc(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    case WM_PAINT:
        WinEndPaint(WinBeginPaint(hwnd, NULLHANDLE, nullptr));
        return nullptr;
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DBLCLK:
        // A window that knows only presses takes the second press of a
        // double click as one more press, so no quick click is lost on it.
        return WinSendMsg(hwnd, msg - (WM_BUTTON1DBLCLK - WM_BUTTON1DOWN), mp1, mp2);
    case WM_CHAR:
        // A key that a window does not want goes up to its owner (a
        // dialog's control to the dialog).
        if (Window* w = Session::get().find(hwnd); w && w->owner != NULLHANDLE)
            return WinSendMsg(w->owner, msg, mp1, mp2);
        return nullptr;
    default:
        return nullptr;
    }
}

HMQ WinCreateMsgQueue(HAB hab, LONG)
{
    pm::ApiCall api("WinCreateMsgQueue");
    auto& s = Session::get();
    if (hab == NULLHANDLE || hab != s.hab)
        return NULLHANDLE;
    s.posted.clear();
    s.hmq = hab | 0x10000;
    // A queue made after the session ended (the program restarted while the
    // display went away) would wait for ever: the desktop says nothing more.
    // Its loop ends at once instead, and the program saves as at any end.
    if (s.sessionEnded)
        pm::Post(NULLHANDLE, WM_QUIT, nullptr, nullptr, s.backend().now());
    return s.hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    pm::ApiCall api("WinDestroyMsgQueue");
    auto& s = Session::get();
    if (hmq == NULLHANDLE || hmq != s.hmq)
        return FALSE;
    s.posted.clear();
    s.timers.clear();
    s.hmq = NULLHANDLE;
    return TRUE;
}

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG id, ULONG timeoutMs)
{
    pm::ApiCall api("WinStartTimer");
    auto& s = Session::get();
    if (hab == NULLHANDLE || s.hmq == NULLHANDLE || !s.find(hwnd) || timeoutMs == 0)
        return 0;
    const pm::Millis now = s.backend().now();
    pm::Timer timer { hwnd, id, static_cast<pm::Millis>(timeoutMs), now, now };
    pm::ScheduleTick(timer, now);
    for (auto& t : s.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t = timer;
            return id;
        }
    s.timers.push_back(timer);
    return id;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG id)
{
    pm::ApiCall api("WinStopTimer");
    auto& s = Session::get();
    return std::erase_if(s.timers, [&](const pm::Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

BOOL WinQueryMsgPos(HAB, POINTL* point)
{
    if (!point)
        return FALSE;
    // A drag starts where its button went down, however far the pointer has
    // gone since.
    if (const auto& last = Session::get().lastMousePos) {
        *point = *last;
        return TRUE;
    }
    return WinQueryPointerPos(HWND_DESKTOP, point);
}

// ------------------------------------------------------------------ modality
namespace pm {

bool HaveMessageQueue() { return Session::get().hmq != NULLHANDLE; }

void PutBackMsg(const QMSG& qmsg)
{
    auto& s = Session::get();
    if (s.hmq != NULLHANDLE)
        s.posted.push_front(PostedMsg { qmsg });
}

ModalScope::ModalScope(HWND hwnd)
    : hwnd_(hwnd)
{
    Session::get().modal.push_back(hwnd);
}

ModalScope::~ModalScope() { std::erase(Session::get().modal, hwnd_); }

bool ModalAccepts(const QMSG& qmsg)
{
    const bool input = (qmsg.msg >= WM_MOUSEFIRST && qmsg.msg <= WM_MOUSELAST) || qmsg.msg == WM_CHAR;
    auto& s = Session::get();
    if (!input || s.modal.empty())
        return true;
    Window* w = s.find(qmsg.hwnd);
    while (w && w->parent != HWND_DESKTOP)
        w = s.find(w->parent);
    return w && w->hwnd == s.modal.back();
}

} // namespace pm
