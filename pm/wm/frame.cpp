// The frame window: the procedure of the built-in frame class, which draws
// the border and the title bar, places the client inside them and lets the
// user drag the frame by its bar (never so far off the work area that the
// bar cannot be taken hold of again), and WinCalcFrameRect, which works with
// the same border and bar. Start reading at FrameWndProc.
#include <algorithm>
#include <cstdint>

#include "fonts.h"
#include "frame.h"
#include "session.h"

using pm::Session;
using pm::Window;

namespace pm {

LONG FrameBorder(const Window& frame)
{
    if (frame.className != WC_FRAME)
        return 0;
    const bool bordered
        = (frame.frameFlags & (FCF_BORDER | FCF_DLGBORDER)) || (frame.style & (FS_BORDER | FS_DLGBORDER));
    return bordered ? LineWidth() : 0;
}

namespace {

LONG TitleBarHeight(const Window& frame)
{
    return (frame.className == WC_FRAME && (frame.frameFlags & FCF_TITLEBAR))
        ? WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR)
        : 0;
}

} // namespace

RECTL FrameInterior(const Window& frame)
{
    const LONG b = FrameBorder(frame);
    return RECTL { b, b, frame.cx - b, frame.cy - b - TitleBarHeight(frame) };
}

void FormatFrame(Window& frame)
{
    const LONG b = FrameBorder(frame);
    const LONG t = TitleBarHeight(frame);
    if (HWND client = WinWindowFromID(frame.hwnd, FID_CLIENT))
        WinSetWindowPos(client, NULLHANDLE, b, b, std::max<LONG>(0, frame.cx - 2 * b),
            std::max<LONG>(0, frame.cy - 2 * b - t), SWP_MOVE | SWP_SIZE);
}

namespace {

// Whether a point in the frame's own coordinates lies on its title bar.
bool OnTitleBar(const Window& frame, POINTL pt)
{
    const LONG b = FrameBorder(frame);
    const LONG t = TitleBarHeight(frame);
    return t > 0 && pt.x >= b && pt.x < frame.cx - b && pt.y >= frame.cy - b - t && pt.y < frame.cy - b;
}

// Where a frame dragged by its title bar may go: partly off the work area,
// as PM allows, but never so far that the user cannot take hold of it again.
// The title bar keeps its whole height inside the area (the frame's top no
// higher than the area's top, the bar no lower than its bottom) and a grip
// of its width, four bar heights or all of a narrower bar, inside it across.
RECTL TitleDragBoundary(const Window& frame)
{
    RECTL area { 0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) };
    WinQueryDesktopWorkArea(HWND_DESKTOP, &area);
    const std::int64_t b = FrameBorder(frame);
    const std::int64_t t = TitleBarHeight(frame);
    const std::int64_t grip = std::min<std::int64_t>(frame.cx, 4 * t);
    const std::int64_t below = std::max<std::int64_t>(0, frame.cy - b - t);
    return RECTL { SaturatedLong(area.xLeft - (frame.cx - grip)), SaturatedLong(area.yBottom - below),
        SaturatedLong(area.xRight + (frame.cx - grip)), area.yTop };
}

// The user drags the frame by its title bar: an outline follows the pointer
// and the frame goes where it is let go; Escape leaves it where it was.
void DragByTitleBar(HWND hwnd)
{
    Window* w = Session::get().find(hwnd);
    if (!w || !w->top)
        return;
    TRACKINFO track {};
    track.rclTrack = RECTL { w->x, w->y, SaturatedLong(std::int64_t { w->x } + w->cx),
        SaturatedLong(std::int64_t { w->y } + w->cy) };
    track.rclBoundary = TitleDragBoundary(*w);
    track.cxBorder = LineWidth();
    track.cyBorder = LineWidth();
    track.cxKeyboard = 8;
    track.cyKeyboard = 8;
    track.ptlMinTrackSize = POINTL { w->cx, w->cy };
    track.ptlMaxTrackSize = POINTL { w->cx, w->cy };
    track.fs = TF_MOVE | TF_STANDARD | TF_ALLINBOUNDARY;
    // The tracking's grab goes to the active frame. A press from the desktop
    // has made this one active already; a press sent by a program may not.
    if (WinQueryActiveWindow(HWND_DESKTOP) != hwnd)
        WinSetActiveWindow(HWND_DESKTOP, hwnd);
    // The tracking dispatches the other windows' messages: the frame may be
    // gone when it ends.
    if (WinTrackRect(HWND_DESKTOP, NULLHANDLE, &track) && WinIsWindow(NULLHANDLE, hwnd))
        WinSetWindowPos(hwnd, NULLHANDLE, track.rclTrack.xLeft, track.rclTrack.yBottom, 0, 0, SWP_MOVE);
}

} // namespace

MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_BUTTON1DOWN: {
        // Only the bar moves the frame; a press on the frame's ground does
        // nothing but activate it, as on any window.
        const Window* w = Session::get().find(hwnd);
        const POINTL pt { static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)) };
        if (w && w->top && OnTitleBar(*w, pt)) {
            DragByTitleBar(hwnd);
            return reinterpret_cast<MRESULT>(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        Window* w = Session::get().find(hwnd);
        if (w && FrameBorder(*w) > 0) {
            // The thin border: a line of the window-frame colour all round.
            const LONG b = FrameBorder(*w);
            const RECTL edges[] = {
                { 0, 0, w->cx, b },
                { 0, w->cy - b, w->cx, w->cy },
                { 0, 0, b, w->cy },
                { w->cx - b, 0, w->cx, w->cy },
            };
            for (const auto& e : edges)
                WinFillRect(hps, &e, CLR_DARKGRAY);
        }
        if (w) {
            const LONG b = FrameBorder(*w);
            const LONG t = TitleBarHeight(*w);
            // A frame without a client (a dialog) shows the dialog ground.
            if (!WinWindowFromID(hwnd, FID_CLIENT)) {
                const RECTL inside { b, b, w->cx - b, w->cy - b - t };
                WinFillRect(hps, &inside, CLR_PALEGRAY);
            }
            if (t > 0) {
                RECTL bar { b, w->cy - b - t, w->cx - b, w->cy - b };
                const bool active = Session::get().active == hwnd;
                WinFillRect(hps, &bar, active ? CLR_DARKBLUE : CLR_DARKGRAY);
                GpiSetBackMix(hps, BM_LEAVEALONE);
                WinDrawText(hps, -1, w->text.c_str(), &bar, CLR_WHITE, CLR_DARKBLUE, DT_CENTER | DT_VCENTER);
            }
        }
        WinEndPaint(hps);
        return nullptr;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace pm

BOOL WinCalcFrameRect(HWND frame, RECTL* rect, BOOL frameToClient)
{
    pm::ApiCall api("WinCalcFrameRect");
    Window* w = Session::get().find(frame);
    if (!w || !rect)
        return FALSE;
    const LONG b = pm::FrameBorder(*w);
    const LONG t = pm::TitleBarHeight(*w);
    const std::int64_t sign = frameToClient ? -1 : 1;
    rect->xLeft = pm::SaturatedLong(rect->xLeft - sign * b);
    rect->yBottom = pm::SaturatedLong(rect->yBottom - sign * b);
    rect->xRight = pm::SaturatedLong(rect->xRight + sign * b);
    rect->yTop = pm::SaturatedLong(rect->yTop + sign * (b + t));
    return TRUE;
}
