// WinTrackRect: an outline of a rectangle that the user moves with the mouse
// or the arrow keys, kept inside a boundary, while the program's other windows
// go on ticking and painting. The outline and the grab are the window
// manager's (pm/builtin.h): the outline shows above every window on any
// desktop and never touches the windows underneath.
#include <algorithm>

#include "controls.h"

namespace pm {
namespace {

// Moves r so that it lies inside the boundary (its lower-left corner wins
// when it is the larger of the two).
void KeepInside(RECTL& r, const RECTL& boundary)
{
    const LONG width = r.xRight - r.xLeft;
    const LONG height = r.yTop - r.yBottom;
    LONG x = std::min(r.xLeft, boundary.xRight - width);
    LONG y = std::min(r.yBottom, boundary.yTop - height);
    x = std::max(x, boundary.xLeft);
    y = std::max(y, boundary.yBottom);
    r = RECTL { x, y, x + width, y + height };
}

bool IsMouseMessage(ULONG msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

bool IsButtonUp(ULONG msg) { return msg == WM_BUTTON1UP || msg == WM_BUTTON2UP || msg == WM_BUTTON3UP; }

} // namespace
} // namespace pm

BOOL WinTrackRect(HWND, HPS, TRACKINFO* info)
{
    pm::ApiCall api("WinTrackRect");
    if (!info || !pm::HaveMessageQueue() || !(info->fs & TF_MOVE))
        return FALSE;
    const HAB hab = WinQueryAnchorBlock(HWND_DESKTOP);

    // The grab belongs to the active frame, which the tracking button pressed.
    const pm::PointerGrab grab(WinQueryActiveWindow(HWND_DESKTOP));
    if (!grab.held())
        return FALSE;

    const RECTL start = info->rclTrack;
    const bool inBoundary = (info->fs & TF_ALLINBOUNDARY) != 0;
    POINTL pointerStart {}; // where the press that started the drag was
    WinQueryMsgPos(hab, &pointerStart);
    POINTL mouse {};  // pointer travel since the start
    POINTL keys {};   // keyboard steps since the start
    RECTL now = start;
    auto follow = [&] {
        now = RECTL { start.xLeft + mouse.x + keys.x, start.yBottom + mouse.y + keys.y,
            start.xRight + mouse.x + keys.x, start.yTop + mouse.y + keys.y };
        if (inBoundary)
            pm::KeepInside(now, info->rclBoundary);
    };
    follow();

    pm::TrackingOutline outline(info->cxBorder, info->cyBorder);
    outline.moveTo(now);

    QMSG qmsg {};
    for (;;) {
        if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            // The session is ending: give the end back to the program's loop.
            WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
            return FALSE;
        }
        if (grab.lost())
            return FALSE; // another client took the pointer
        if (pm::IsMouseMessage(qmsg.msg)) {
            mouse = POINTL { qmsg.ptl.x - pointerStart.x, qmsg.ptl.y - pointerStart.y };
            follow();
            outline.moveTo(now);
            if (pm::IsButtonUp(qmsg.msg))
                break;
            continue;
        }
        if (qmsg.msg == WM_CHAR) {
            const USHORT flags = SHORT1FROMMP(qmsg.mp1);
            if (flags & KC_KEYUP)
                continue;
            const USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(qmsg.mp2) : 0;
            if (vk == VK_ESC)
                return FALSE;
            if (vk == VK_ENTER || vk == VK_NEWLINE)
                break;
            const LONG dx = std::max<LONG>(1, info->cxKeyboard);
            const LONG dy = std::max<LONG>(1, info->cyKeyboard);
            if (vk == VK_LEFT)
                keys.x -= dx;
            else if (vk == VK_RIGHT)
                keys.x += dx;
            else if (vk == VK_UP)
                keys.y += dy;
            else if (vk == VK_DOWN)
                keys.y -= dy;
            else
                continue;
            // A step that the boundary stopped is not remembered.
            const RECTL before = now;
            follow();
            if (inBoundary && now.xLeft == before.xLeft && now.yBottom == before.yBottom) {
                keys.x = now.xLeft - start.xLeft - mouse.x;
                keys.y = now.yBottom - start.yBottom - mouse.y;
            }
            outline.moveTo(now);
            continue;
        }
        WinDispatchMsg(hab, &qmsg);
    }
    info->rclTrack = now;
    return TRUE;
}
