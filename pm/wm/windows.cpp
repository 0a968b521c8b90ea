// The window tree: anchor blocks, classes, creation and destruction, window
// text, geometry, focus and capture (the frame window is in frame.cpp).
// Coordinates are PM's: each window's lower-left corner relative to its
// parent, y growing upwards; the desktop's origin is the screen's lower-left
// corner.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "font.h"
#include "fonts.h"
#include "frame.h"
#include "identity.h"
#include "session.h"
#include "trace.h"

using pm::Session;
using pm::Window;

namespace pm {

// Callers add and subtract in 64 bits and narrow once here, so a sum past the end of a LONG stops
// at that end instead of wrapping: 3000000000 becomes 2147483647.
LONG SaturatedLong(std::int64_t v)
{
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

int SaturatedInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// Adds up the offsets along the parent chain and stops at the window whose parent is the desktop,
// without adding that window's own place. A control at (10, 20) in a client at (2, 2) gives (12,
// 22); a top-level window gives (0, 0). If a parent's handle is no longer found, *top comes back
// null.
[[gnu::hot]] POINTL WindowOriginInTopLevel(const Window& w, Window** top)
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    const Window* cur = &w;
    auto& s = Session::get();
    while (cur && cur->parent != HWND_DESKTOP) {
        x += cur->x;
        y += cur->y;
        cur = s.find(cur->parent);
    }
    if (top)
        *top = const_cast<Window*>(cur);
    return POINTL { SaturatedLong(x), SaturatedLong(y) };
}

// Turns the lower-left corner with y upwards into an upper-left corner with y downwards. On a
// screen 1080 high, a window at y 100 with cy 300 has its device top at 1080 - (100 + 300) = 680.
// Width and height pass through unchanged and may be 0, so callers that hand the result to a
// surface raise them to 1 first.
DeviceRect DeviceRectOf(const Window& topLevel)
{
    const std::int64_t screenHeight = Session::get().backend().screenSize().height;
    return DeviceRect { topLevel.x,
        SaturatedInt(screenHeight - (static_cast<std::int64_t>(topLevel.y) + topLevel.cy)), topLevel.cx,
        topLevel.cy };
}

void FollowDesktopMove(Window& topLevel, DevicePoint topLeft)
{
    // A place the desktop could not show (a position stored far off the
    // screen, held to X's range) is where the window still is to X: only a
    // real move is news.
    const DeviceRect shown = ClampDeviceRect(DeviceRectOf(topLevel));
    if (shown.x == topLeft.x && shown.y == topLeft.y)
        return;
    const std::int64_t screenHeight = Session::get().backend().screenSize().height;
    topLevel.x = topLeft.x;
    // The reverse of DeviceRectOf: a device top of 680 on a screen 1080 high with cy 300 gives y
    // 100 again.
    topLevel.y = SaturatedLong(screenHeight - topLeft.y - topLevel.cy);
    // The window hears of it as of any move; its surface is there already.
    // What the program keeps as its own place is the program's affair.
    SendTo(topLevel, WM_MOVE, nullptr, nullptr);
}

// Calls the procedure directly and returns its result. The procedure may destroy the window, so a
// caller that goes on afterwards must find the record again by its handle and not keep using the
// reference. Without a procedure the result is null, which WinCreateWindow takes as consent to
// WM_CREATE.
MRESULT SendTo(Window& w, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    TraceMessage(TraceRecord::Kind::Sent, w.hwnd, msg, mp1, mp2);
    ProcScope scope(w.builtin);
    return w.proc ? w.proc(w.hwnd, msg, mp1, mp2) : nullptr;
}

namespace {

// Remakes the pixels only when the size has changed, so a repeated call keeps what is already
// drawn. A window may be 0 wide or high but its pixels may not, hence the minimum of 1. The window
// must have its TopLevel record.
void EnsureSurface(Window& w)
{
    const int width = std::max<LONG>(1, w.cx);
    const int height = std::max<LONG>(1, w.cy);
    auto& top = *w.top;
    if (top.pixels && top.width == width && top.height == height)
        return;
    MakePixels(top, width, height);
    // A new surface starts as the window background until it is painted:
    // opaque white is every byte set.
    if (top.data) {
        // Counted by the stride and not by the width, so whatever padding ends each row is filled
        // as well.
        std::memset(top.data, 0xFF, static_cast<std::size_t>(top.stride) * static_cast<std::size_t>(top.height));
        top.written = true;
    }
}

// Whether a window or one of its children takes typed text (its class says
// CS_TAKESTEXT): the desktop's input method is made ready only for such a
// window.
bool TakesText(const Window& w)
{
    if (w.classStyle & pm::CS_TAKESTEXT)
        return true;
    auto& s = Session::get();
    // Each child asks its own children in turn, so an entry field deep inside a dialog counts; the
    // search ends at the first match.
    return std::any_of(w.children.begin(), w.children.end(), [&](HWND h) {
        const Window* c = s.find(h);
        return c && TakesText(*c);
    });
}

// Hands out the live list, ordered bottom to top, so callers can reorder it in place. For a window
// that is not on the desktop, the parent's record must still exist.
std::vector<HWND>& SiblingsOf(Window& w)
{
    auto& s = Session::get();
    if (w.parent == HWND_DESKTOP)
        return s.topLevels;
    return s.find(w.parent)->children;
}

// Takes a window down in a fixed order: the windows it owns, WM_DESTROY to itself, its children,
// then every trace of it in the session, and last the record. During WM_DESTROY the record and the
// children can therefore still be found. Once this returns from a full run, the reference passed
// in is dangling.
void DestroyTree(Window& w)
{
    auto& s = Session::get();
    // A procedure may call WinDestroyWindow on the same window while it handles WM_DESTROY; the
    // flag ends that second call at once.
    if (w.destroying)
        return;
    w.destroying = true;
    const HWND hwnd = w.hwnd;

    // Windows owned by this one go with it (dialogs owned by a frame).
    std::vector<HWND> owned;
    // Handles are collected first because destroying a window erases it from this very map, which
    // would upset the loop. Only windows on the desktop are taken: a client is owned by its frame
    // too, but goes with the children below. Each handle is looked up again since one owned window
    // may take another with it.
    for (auto& [h, other] : s.windows)
        if (other && other->owner == hwnd && other->parent == HWND_DESKTOP && !other->destroying)
            owned.push_back(h);
    for (HWND h : owned)
        if (Window* o = s.find(h))
            DestroyTree(*o);

    SendTo(w, WM_DESTROY, nullptr, nullptr);
    // Walks a copy, because each child removes itself from the parent's list as it goes.
    for (HWND child : std::vector<HWND>(w.children))
        if (Window* c = s.find(child))
            DestroyTree(*c);

    // Done after WM_DESTROY and after the children, so timers started and messages posted to this
    // window by those procedures are dropped too.
    std::erase_if(s.timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(s.posted, [hwnd](const PostedMsg& p) { return p.qmsg.hwnd == hwnd; });
    if (s.active == hwnd)
        s.active = NULLHANDLE;
    if (s.focus == hwnd)
        s.focus = NULLHANDLE;
    if (s.capture == hwnd)
        s.capture = NULLHANDLE;
    if (w.top) {
        DestroyTopLevelNative(w);
        ForgetSwitchEntries(hwnd);
    }
    if (Window* parent = w.parent == HWND_DESKTOP ? nullptr : s.find(w.parent))
        std::erase(parent->children, hwnd);
    else if (w.parent == HWND_DESKTOP)
        std::erase(s.topLevels, hwnd);
    // Erasing the entry frees the record, so nothing may touch w after this; the handle was copied
    // at the start because it is still needed here.
    s.windows.erase(hwnd);
}

} // namespace

// Gives up the native surface but keeps the TopLevel record. With native back at 0, a second call
// destroys no surface and ShowTopLevel would make a new one.
void DestroyTopLevelNative(Window& w)
{
    if (w.top)
        ImageGoes(*w.top);
    if (w.top && w.top->native != 0) {
        auto& s = Session::get();
        if (s.haveBackend())
            s.backend().destroySurface(w.top->native);
        w.top->native = 0;
        w.top->shown = false;
    }
}

// The native surface is made at the first show, not at creation. Hiding keeps it, so a later show
// only has to reveal it and ask for a full repaint. The window must have its TopLevel record.
void ShowTopLevel(Window& w, bool show)
{
    auto& backend = Session::get().backend();
    if (show) {
        EnsureSurface(w);
        if (w.top->native == 0) {
            SurfaceSpec spec;
            spec.rect = DeviceRectOf(w);
            // Matches the minimum in EnsureSurface: a window of 0 by 0 gets a surface of 1 by 1,
            // the same size as its pixels.
            spec.rect.width = std::max(1, spec.rect.width);
            spec.rect.height = std::max(1, spec.rect.height);
            spec.title = w.text;
            spec.role = w.owner != NULLHANDLE ? SurfaceRole::Dialog : SurfaceRole::Frame;
            if (const Window* frame = ApplicationFrameOf(w); frame && frame->top)
                spec.transientFor = frame->top->native;
            spec.icon = ProgramIcon();
            // Asked only when the surface is made, so it reflects the children that exist at the
            // first show.
            spec.takesText = TakesText(w);
            w.top->native = backend.createSurface(spec);
        }
        if (!w.top->shown) {
            w.top->shown = true;
            backend.showSurface(w.top->native, true);
            Invalidate(w, nullptr, true);
        }
    } else if (w.top->native != 0 && w.top->shown) {
        w.top->shown = false;
        backend.showSurface(w.top->native, false);
    }
}

// Only records what must be painted; no message is sent from here. The rectangle is in the
// window's own coordinates, null means the whole window, and it is clipped to the window first.
void Invalidate(Window& w, const RECTL* rect, bool children)
{
    RECTL r = rect ? *rect : RECTL { 0, 0, w.cx, w.cy };
    r.xLeft = std::max<LONG>(r.xLeft, 0);
    r.yBottom = std::max<LONG>(r.yBottom, 0);
    r.xRight = std::min<LONG>(r.xRight, w.cx);
    r.yTop = std::min<LONG>(r.yTop, w.cy);
    if (r.xRight > r.xLeft && r.yTop > r.yBottom) {
        // One rectangle is kept per window, so a new area widens it to the box around both: (0,
        // 0)-(10, 10) joined with (50, 50)-(60, 60) becomes (0, 0)-(60, 60), including the space
        // between.
        if (w.invalid) {
            w.invalid->xLeft = std::min(w.invalid->xLeft, r.xLeft);
            w.invalid->yBottom = std::min(w.invalid->yBottom, r.yBottom);
            w.invalid->xRight = std::max(w.invalid->xRight, r.xRight);
            w.invalid->yTop = std::max(w.invalid->yTop, r.yTop);
        } else {
            w.invalid = r;
        }
    }
    // A window that does not clip its children paints over them: they must
    // paint again after it, whatever the caller asked for (PM's rule).
    if (!children && (w.style & WS_CLIPCHILDREN))
        return;
    auto& s = Session::get();
    for (HWND child : w.children) {
        Window* c = s.find(child);
        // A hidden child is passed over together with its whole subtree; WinShowWindow invalidates
        // it when it appears.
        if (!c || !(c->style & WS_VISIBLE))
            continue;
        // Moves the rectangle into the child's coordinates, where the recursive call clips it. For
        // a child at x 30, the span 20 to 50 becomes -10 to 20 and is then cut to 0 to 20. An
        // empty rectangle stays empty on the way down, so it marks nothing.
        RECTL cr { r.xLeft - c->x, r.yBottom - c->y, r.xRight - c->x, r.yTop - c->y };
        Invalidate(*c, &cr, true);
    }
}

} // namespace pm

// ------------------------------------------------------------- anchor block
HAB WinInitialize(ULONG)
{
    pm::ApiCall api("WinInitialize");
    auto& s = Session::get();
    s.backend(); // the desktop must be there before anything is created
    s.hab = s.nextAnchor++;
    // WinTerminate empties the class table, so the built-in classes are entered anew for each
    // anchor block. The CS_BUILTIN bit added here is what WinCreateWindow later reads to mark a
    // window as the platform's own.
    for (const pm::BuiltinClass& c : s.builtinClasses)
        WinRegisterClass(s.hab, c.name, c.proc, pm::CS_BUILTIN | c.style, 0);
    return s.hab;
}

BOOL WinTerminate(HAB hab)
{
    pm::ApiCall api("WinTerminate");
    auto& s = Session::get();
    if (hab == NULLHANDLE || hab != s.hab)
        return FALSE;
    // Whatever the program left behind goes with its anchor block.
    for (HWND h : std::vector<HWND>(s.topLevels))
        WinDestroyWindow(h);
    s.classes.clear();
    s.timers.clear();
    s.posted.clear();
    s.hmq = NULLHANDLE;
    // Cleared after the windows are gone, because WinCreateWindow and WinQueryAnchorBlock depend
    // on it and procedures still run for WM_DESTROY during the loop above.
    s.hab = NULLHANDLE;
    return TRUE;
}

BOOL WinRegisterClass(HAB, PCSZ className, PFNWP proc, ULONG classStyle, ULONG windowWords)
{
    pm::ApiCall api("WinRegisterClass");
    if (!className || !proc)
        return FALSE;
    // A second registration under the same name replaces the first. Existing windows are not
    // affected, since WinCreateWindow copied the procedure and the style into their records.
    Session::get().classes[className] = pm::WindowClass { className, proc, classStyle, windowWords };
    return TRUE;
}

// Enters the window in the table and in its siblings' list before WM_CREATE, so the procedure can
// already use its own handle and create children. It becomes visible only after the procedure has
// agreed.
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
    HWND owner, HWND insertBehind, ULONG id, PVOID ctlData, PVOID)
{
    auto& s = Session::get();
    if (!className || s.hab == NULLHANDLE)
        return NULLHANDLE;
    Window* parentWindow = parent == HWND_DESKTOP ? nullptr : s.find(parent);
    if (parent != HWND_DESKTOP && !parentWindow)
        return NULLHANDLE;

    auto w = std::make_unique<Window>();
    w->hwnd = s.newHandle();
    w->parent = parent;
    w->owner = owner;
    w->className = className;
    // The frame is matched before the class table is consulted, so a class registered under the
    // same name is not used for it.
    if (w->className == WC_FRAME) {
        w->proc = pm::FrameWndProc;
        w->builtin = true;
    } else if (auto it = s.classes.find(className); it != s.classes.end()) {
        w->proc = it->second.proc;
        w->classStyle = it->second.style;
        w->builtin = (it->second.style & pm::CS_BUILTIN) != 0;
        // The class gives the size in bytes, the record stores ULONGs. With 8 bytes this makes 8 /
        // 4 + 1 = 3 entries, reached by the indexes 0, 4 and 8; a class that asks for none still
        // gets one.
        w->words.resize(std::max<size_t>(1, it->second.windowWords / 4 + 1));
    } else {
        return NULLHANDLE;
    }
    if (w->words.empty())
        w->words.resize(1);
    if (w->className == WC_FRAME && ctlData)
        w->frameFlags = static_cast<const FRAMECDATA*>(ctlData)->flCreateFlags;
    // The visible bit is held back so that WinShowWindow sees a change from hidden to shown; a
    // child is invalidated only on such a change.
    w->style = style & ~WS_VISIBLE;
    w->id = id;
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(0, cx);
    w->cy = std::max<LONG>(0, cy);
    w->text = text ? text : "";
    if (parent == HWND_DESKTOP)
        w->top = std::make_unique<pm::TopLevel>();
    const HWND hwnd = w->hwnd;
    // The table owns the record through a unique_ptr, so this reference stays good when other
    // windows are added; w itself is empty after the move.
    Window& ref = *w;
    s.windows.emplace(hwnd, std::move(w));
    auto& siblings = parent == HWND_DESKTOP ? s.topLevels : parentWindow->children;
    // Only HWND_BOTTOM is told apart; any other value, a sibling's handle included, puts the
    // window on top.
    if (insertBehind == HWND_BOTTOM)
        siblings.insert(siblings.begin(), hwnd);
    else
        siblings.push_back(hwnd);

    if (pm::SendTo(ref, WM_CREATE, ctlData, nullptr) != nullptr) {
        WinDestroyWindow(hwnd); // the procedure refused creation
        return NULLHANDLE;
    }
    // The procedure may have destroyed its own window during WM_CREATE, and showing may do so too,
    // so the handle is looked up before each use and the caller gets NULLHANDLE if it is gone.
    if ((style & WS_VISIBLE) && s.find(hwnd))
        WinShowWindow(hwnd, TRUE);
    return s.find(hwnd) ? hwnd : NULLHANDLE;
}

// Builds the frame hidden, adds the client and the title, and shows the frame last, so it first
// appears complete.
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* frameFlags, PCSZ clientClass, PCSZ title,
    ULONG clientStyle, HMODULE, ULONG resourceId, HWND* clientOut)
{
    pm::ApiCall api("WinCreateStdWindow");
    auto& s = Session::get();
    const HWND frame = WinCreateWindow(parent, WC_FRAME, "", frameStyle & ~WS_VISIBLE, 0, 0, 0, 0, NULLHANDLE,
        HWND_TOP, resourceId, nullptr, nullptr);
    if (frame == NULLHANDLE)
        return NULLHANDLE;
    // No control data was passed, so the flags are still 0 while the frame handles WM_CREATE. They
    // are set before FrameBorder is given the frame and before the client is created.
    s.find(frame)->frameFlags = frameFlags ? *frameFlags : 0;
    HWND client = NULLHANDLE;
    if (clientClass && *clientClass) {
        const LONG b = pm::FrameBorder(*s.find(frame));
        client = WinCreateWindow(frame, clientClass, "", clientStyle | WS_VISIBLE, b, b, 0, 0, frame, HWND_TOP,
            FID_CLIENT, nullptr, nullptr);
    }
    if (clientOut)
        *clientOut = client;
    // The client's WM_CREATE may have destroyed the frame. The client's handle has been stored by
    // then, even when this returns NULLHANDLE.
    if (!s.find(frame))
        return NULLHANDLE;
    if (title)
        WinSetWindowText(frame, title);
    if (frameStyle & WS_VISIBLE)
        WinShowWindow(frame, TRUE);
    return frame;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    pm::ApiCall api("WinDestroyWindow");
    Window* w = Session::get().find(hwnd);
    if (!w)
        return FALSE;
    pm::DestroyTree(*w);
    return TRUE;
}

// A window is still in the table while it handles WM_DESTROY, and the other calls still find it,
// but here it already counts as gone.
BOOL WinIsWindow(HAB, HWND hwnd) { return Session::get().find(hwnd) && !Session::get().find(hwnd)->destroying; }

HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    pm::ApiCall api("WinQueryWindow");
    auto& s = Session::get();
    Window* w = s.find(hwnd);
    if (!w)
        return NULLHANDLE;
    switch (cmd) {
    case QW_PARENT:
        return w->parent;
    case QW_OWNER:
        return w->owner;
    case QW_TOP:
        return w->children.empty() ? NULLHANDLE : w->children.back();
    case QW_BOTTOM:
        return w->children.empty() ? NULLHANDLE : w->children.front();
    case QW_NEXT:
    case QW_PREV: {
        // The list runs from bottom to top, so "next", meaning lower, is the element before. With
        // A, B, C in the list, QW_NEXT of B is A and QW_PREV is C; at either end the answer is
        // NULLHANDLE.
        auto& sib = pm::SiblingsOf(*w);
        auto it = std::find(sib.begin(), sib.end(), hwnd);
        if (cmd == QW_NEXT) // next lower in z-order
            return it == sib.begin() ? NULLHANDLE : *(it - 1);
        return it + 1 == sib.end() ? NULLHANDLE : *(it + 1);
    }
    default:
        return NULLHANDLE;
    }
}

HWND WinWindowFromID(HWND parent, ULONG id)
{
    auto& s = Session::get();
    const std::vector<HWND>* children = parent == HWND_DESKTOP ? &s.topLevels : nullptr;
    if (!children) {
        Window* p = s.find(parent);
        if (!p)
            return NULLHANDLE;
        children = &p->children;
    }
    // Looks at direct children only, from the bottom up; if two share an id, the lower one is
    // found.
    for (HWND h : *children)
        if (Window* c = s.find(h); c && c->id == id)
            return h;
    return NULLHANDLE;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text)
{
    pm::ApiCall api("WinSetWindowText");
    auto& s = Session::get();
    Window* w = s.find(hwnd);
    if (!w)
        return FALSE;
    w->text = text ? text : "";
    // Before the first show there is no surface to tell; ShowTopLevel then passes the stored text
    // as the title.
    if (w->top && w->top->native)
        s.backend().setSurfaceTitle(w->top->native, w->text);
    pm::Invalidate(*w, nullptr, false);
    // A control of the platform's own takes its new text at once (an entry
    // field cuts it to its limit).
    if (w->builtin && !w->top)
        pm::SendTo(*w, WM_SETWINDOWPARAMS, nullptr, nullptr);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG bufferLength, PCHAR buffer)
{
    Window* w = Session::get().find(hwnd);
    if (!buffer || bufferLength <= 0)
        return 0;
    // The buffer was checked first, so even for an unknown window the caller gets a terminated,
    // empty string.
    if (!w) {
        buffer[0] = '\0';
        return 0;
    }
    // One byte is kept for the terminator: a buffer of 5 receives "Wind" of "Window", and the
    // result is 4, the bytes copied without the terminator.
    const size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(bufferLength - 1));
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return static_cast<LONG>(n);
}

[[gnu::hot]] BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect)
{
    pm::ApiCall api("WinQueryWindowRect");
    Window* w = Session::get().find(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = RECTL { 0, 0, w->cx, w->cy };
    return TRUE;
}

// Stores the new geometry first, then the z-order, then updates the surface, and only then sends
// WM_SIZE, so the procedure sees the window in its final state. Showing, hiding and activating
// come last.
BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags)
{
    pm::ApiCall api("WinSetWindowPos");
    auto& s = Session::get();
    Window* w = s.find(hwnd);
    if (!w)
        return FALSE;
    const LONG oldCx = w->cx;
    const LONG oldCy = w->cy;
    // Must be worked out before x and y are overwritten; setting the same place again then causes
    // neither a surface change nor a repaint.
    const bool moved = (flags & SWP_MOVE) && (x != w->x || y != w->y);
    if (flags & SWP_MOVE) {
        w->x = x;
        w->y = y;
    }
    if (flags & SWP_SIZE) {
        w->cx = std::max<LONG>(0, cx);
        w->cy = std::max<LONG>(0, cy);
    }
    // Compares the stored sizes after the floor at 0, so asking for -5 on a window already 0 wide
    // is no change.
    const bool sized = w->cx != oldCx || w->cy != oldCy;
    if ((flags & SWP_ZORDER) && (insertBehind == HWND_TOP || insertBehind == HWND_BOTTOM)) {
        auto& sib = pm::SiblingsOf(*w);
        std::erase(sib, hwnd);
        if (insertBehind == HWND_TOP)
            sib.push_back(hwnd);
        else
            sib.insert(sib.begin(), hwnd);
        if (w->top && w->top->native && insertBehind == HWND_TOP)
            s.backend().raiseSurface(w->top->native);
    }
    if (w->top) {
        if (sized) {
            pm::EnsureSurface(*w);
            pm::Invalidate(*w, nullptr, true);
        }
        if ((moved || sized) && w->top->native) {
            pm::DeviceRect r = pm::DeviceRectOf(*w);
            r.width = std::max(1, r.width);
            r.height = std::max(1, r.height);
            s.backend().setSurfaceRect(w->top->native, r);
        }
    } else if (moved || sized) {
        // The whole parent is repainted with its children, because the child may have uncovered a
        // part of it.
        if (Window* parent = s.find(w->parent))
            pm::Invalidate(*parent, nullptr, true);
    }
    if (sized) {
        pm::SendTo(*w, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
            MPFROM2SHORT(static_cast<USHORT>(w->cx), static_cast<USHORT>(w->cy)));
        // The procedure may have destroyed the window during WM_SIZE, so the old pointer is
        // replaced by a fresh lookup; the same is done again after FormatFrame.
        if ((w = s.find(hwnd)) && w->className == WC_FRAME)
            pm::FormatFrame(*w);
    }
    if (!(w = s.find(hwnd)))
        return FALSE;
    if (flags & SWP_SHOW)
        WinShowWindow(hwnd, TRUE);
    if (flags & SWP_HIDE)
        WinShowWindow(hwnd, FALSE);
    if (flags & SWP_ACTIVATE)
        WinSetActiveWindow(HWND_DESKTOP, hwnd);
    return TRUE;
}

BOOL WinShowWindow(HWND hwnd, BOOL show)
{
    auto& s = Session::get();
    Window* w = s.find(hwnd);
    if (!w)
        return FALSE;
    const bool was = (w->style & WS_VISIBLE) != 0;
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    // A top-level window goes to ShowTopLevel even if the style bit did not change, since the
    // surface has its own shown state. A child has no surface: when shown it paints itself, when
    // hidden the parent must paint over its place.
    if (w->top) {
        pm::ShowTopLevel(*w, show != FALSE);
    } else if (was != (show != FALSE)) {
        if (show)
            pm::Invalidate(*w, nullptr, true);
        else if (Window* parent = s.find(w->parent))
            pm::Invalidate(*parent, nullptr, true);
    }
    return TRUE;
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    auto& s = Session::get();
    // A window counts as visible only if every window up to the desktop has the bit; a chain that
    // breaks off before the desktop gives FALSE.
    for (Window* w = s.find(hwnd); w; w = s.find(w->parent)) {
        if (!(w->style & WS_VISIBLE))
            return FALSE;
        if (w->parent == HWND_DESKTOP)
            return TRUE;
    }
    return FALSE;
}

BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count)
{
    pm::ApiCall api("WinMapWindowPoints");
    auto& s = Session::get();
    auto originOnDesktop = [&](HWND h, POINTL& out) {
        out = { 0, 0 };
        if (h == HWND_DESKTOP)
            return true;
        Window* w = s.find(h);
        if (!w)
            return false;
        Window* top = nullptr;
        const POINTL inTop = pm::WindowOriginInTopLevel(*w, &top);
        out = POINTL { pm::SaturatedLong(static_cast<std::int64_t>(inTop.x) + top->x),
            pm::SaturatedLong(static_cast<std::int64_t>(inTop.y) + top->y) };
        return true;
    };
    POINTL a {};
    POINTL b {};
    if (!points || count < 0 || !originOnDesktop(from, a) || !originOnDesktop(to, b))
        return FALSE;
    // The shift is the origin of from less the origin of to, both on the desktop. From a window at
    // (110, 220) to one at (100, 200), the point (5, 5) becomes (15, 25).
    const std::int64_t dx = static_cast<std::int64_t>(a.x) - b.x;
    const std::int64_t dy = static_cast<std::int64_t>(a.y) - b.y;
    for (LONG i = 0; i < count; ++i) {
        points[i].x = pm::SaturatedLong(points[i].x + dx);
        points[i].y = pm::SaturatedLong(points[i].y + dy);
    }
    return TRUE;
}

LONG WinQuerySysValue(HWND, LONG index)
{
    pm::ApiCall api("WinQuerySysValue");
    auto& s = Session::get();
    switch (index) {
    case SV_CXSCREEN:
        return s.backend().screenSize().width;
    case SV_CYSCREEN:
        return s.backend().screenSize().height;
    case SV_CXBORDER:
    case SV_CYBORDER:
        return pm::LineWidth();
    // With a font 16 high this gives 22; with one 10 high the floor of 18 holds.
    case SV_CYTITLEBAR:
        // room for the title in the dialog font, at any resolution
        return std::max(18, pm::FontNamed("10.Helv")->height() + 6);
    case SV_DBLCLKTIME:
        return pm::kDoubleClickMs;
    case SV_CXDBLCLK:
    case SV_CYDBLCLK:
        return pm::kDoubleClickBox;
    case SV_INSERTMODE:
        return s.insertMode ? TRUE : FALSE;
    default:
        return 0;
    }
}

BOOL WinSetSysValue(HWND, LONG index, LONG value)
{
    pm::ApiCall api("WinSetSysValue");
    if (index != SV_INSERTMODE)
        return FALSE;
    Session::get().insertMode = value != FALSE;
    return TRUE;
}

BOOL WinSetActiveWindow(HWND, HWND hwnd)
{
    pm::ApiCall api("WinSetActiveWindow");
    auto& s = Session::get();
    Window* w = s.find(hwnd);
    if (!w)
        return FALSE;
    Window* top = nullptr;
    // Any window may be named; the top-level window that contains it is the one activated. The
    // focus is left as it is.
    pm::WindowOriginInTopLevel(*w, &top);
    if (!top)
        return FALSE;
    if (s.active != top->hwnd) {
        // title bars show which frame is active
        if (Window* old = s.find(s.active); old && (old->frameFlags & FCF_TITLEBAR))
            pm::Invalidate(*old, nullptr, false);
        if (top->frameFlags & FCF_TITLEBAR)
            pm::Invalidate(*top, nullptr, false);
    }
    s.active = top->hwnd;
    // The end of the list is the top of the z-order. This and the raise below also happen when the
    // window was active already, which brings it back to the front.
    std::erase(s.topLevels, top->hwnd);
    s.topLevels.push_back(top->hwnd);
    if (top->top && top->top->native)
        s.backend().raiseSurface(top->top->native);
    return TRUE;
}

HWND WinQueryActiveWindow(HWND) { return Session::get().active; }

BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren)
{
    Window* w = Session::get().find(hwnd);
    if (!w)
        return FALSE;
    pm::Invalidate(*w, rect, includeChildren != FALSE);
    return TRUE;
}

BOOL WinQueryPointerPos(HWND, POINTL* point)
{
    if (!point)
        return FALSE;
    auto& b = Session::get().backend();
    // The pointer is on a pixel, not on an edge, hence the extra 1: on a screen 1080 high, device
    // row 0 becomes y 1079 and row 1079 becomes y 0.
    const pm::DevicePoint p = b.pointerPosition();
    *point = POINTL { p.x, b.screenSize().height - 1 - p.y };
    return TRUE;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    Window* w = Session::get().find(hwnd);
    if (w && index == QWL_STYLE)
        return w->style;
    // The index is a byte offset, so 4 reaches the second entry. A result of 0 may be a stored 0
    // or an index out of range.
    if (!w || index < 0 || static_cast<size_t>(index / 4) >= w->words.size())
        return 0;
    return w->words[static_cast<size_t>(index / 4)];
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value)
{
    Window* w = Session::get().find(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index / 4) >= w->words.size())
        return FALSE;
    w->words[static_cast<size_t>(index / 4)] = value;
    return TRUE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index)
{
    Window* w = Session::get().find(hwnd);
    if (!w || index != QWS_ID)
        return 0;
    return static_cast<USHORT>(w->id);
}

LONG WinQueryWindowTextLength(HWND hwnd)
{
    Window* w = Session::get().find(hwnd);
    return w ? static_cast<LONG>(w->text.size()) : 0;
}

LONG WinQueryClassName(HWND hwnd, LONG bufferLength, PCHAR buffer)
{
    Window* w = Session::get().find(hwnd);
    if (!buffer || bufferLength <= 0)
        return 0;
    const std::string name = w ? w->className : std::string();
    const size_t n = std::min<size_t>(name.size(), static_cast<size_t>(bufferLength - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<LONG>(n);
}

BOOL WinQueryClassInfo(HAB, PCSZ className, CLASSINFO* info)
{
    if (!className || !info)
        return FALSE;
    // The frame is no entry of the class table: no program may replace it.
    if (std::string_view(className) == WC_FRAME) {
        *info = CLASSINFO { pm::CS_BUILTIN, pm::FrameWndProc, 0 };
        return TRUE;
    }
    auto& classes = Session::get().classes;
    auto it = classes.find(className);
    if (it == classes.end())
        return FALSE;
    *info = CLASSINFO { it->second.style, it->second.proc, it->second.windowWords };
    return TRUE;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc)
{
    pm::ApiCall api("WinSubclassWindow");
    Window* w = Session::get().find(hwnd);
    if (!w || !proc)
        return nullptr;
    const PFNWP old = w->proc;
    w->proc = proc;
    // From here on WinSetWindowText no longer sends WM_SETWINDOWPARAMS to this window, and SendTo
    // opens its scope as for a program's procedure. The class and its other windows keep the old
    // procedure.
    w->builtin = false; // the program's procedure now
    return old;
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG length, PVOID value)
{
    pm::ApiCall api("WinSetPresParam");
    Window* w = Session::get().find(hwnd);
    if (!w || id != PP_FONTNAMESIZE || (!value && length != 0))
        return FALSE;
    const std::string_view given(static_cast<const char*>(value), length);
    // The length may include the terminator: "10.Helv" given with 8 bytes is stored as 7
    // characters. An empty value goes back to the default font.
    w->fontNameSize = std::string(given.substr(0, given.find('\0')));
    pm::Invalidate(*w, nullptr, true);
    return TRUE;
}

HAB WinQueryAnchorBlock(HWND hwnd)
{
    auto& s = Session::get();
    return hwnd == HWND_DESKTOP || s.find(hwnd) ? s.hab : NULLHANDLE;
}

// -------------------------------------------------------- focus and capture
HWND WinQueryFocus(HWND) { return Session::get().focus; }

BOOL WinSetFocus(HWND, HWND hwnd)
{
    auto& s = Session::get();
    Window* w = s.find(hwnd);
    if (!w)
        return FALSE;
    const HWND old = s.focus;
    if (old == hwnd)
        return TRUE;
    // Set before either message goes out, so both procedures see the new owner when they ask. The
    // loser hears first, and the winner is looked up again because the loser's procedure may have
    // destroyed it.
    s.focus = hwnd;
    if (Window* o = s.find(old))
        pm::SendTo(*o, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(FALSE));
    if ((w = s.find(hwnd)))
        pm::SendTo(*w, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
    return TRUE;
}

BOOL WinSetCapture(HWND, HWND hwnd)
{
    auto& s = Session::get();
    // NULLHANDLE is allowed and releases the capture; DestroyTree also clears it when the holder
    // goes.
    if (hwnd != NULLHANDLE && !s.find(hwnd))
        return FALSE;
    s.capture = hwnd;
    return TRUE;
}

HWND WinQueryCapture(HWND) { return Session::get().capture; }

// ------------------------------------------------------ a control's state
namespace pm {

BOOL SetControlData(HWND hwnd, std::unique_ptr<ControlData> data)
{
    Window* w = Session::get().find(hwnd);
    if (!w)
        return FALSE;
    // The window takes ownership and the state it held before is destroyed, so pointers from
    // QueryControlData to that state end here. If the window is unknown, the new data is freed on
    // return.
    w->control = std::move(data);
    return TRUE;
}

// Lends the pointer: it stays the window's and is good until the data is replaced or the window is
// destroyed.
ControlData* QueryControlData(HWND hwnd)
{
    Window* w = Session::get().find(hwnd);
    return w ? w->control.get() : nullptr;
}

} // namespace pm
