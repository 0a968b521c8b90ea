// WinTrackRect: an outline of a rectangle that the user moves with the mouse
// or the arrow keys, kept inside a boundary, while the program's other windows
// go on ticking and painting. The outline and the grab (tracking.h) show
// above every window on any desktop and never touch the windows underneath.
// The loop goes through the public calls only, as a program's own would.
#include <algorithm>
#include <cstdint>

#include "pm/builtin.h"
#include "pm/pm.h"
#include "tracking.h"

namespace pm {
namespace {

// The rectangle's edges in 64 bits: a frame stored far off the screen, plus
// the pointer's travel and the keyboard's steps, overflows a LONG.
struct WideRect {
    std::int64_t xLeft, yBottom, xRight, yTop;
};

LONG Saturated(std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

RECTL Narrowed(const WideRect& r) { return RECTL { Saturated(r.xLeft), Saturated(r.yBottom), Saturated(r.xRight), Saturated(r.yTop) }; }

// Moves r so that it lies inside the boundary (its lower-left corner wins
// when it is the larger of the two).
void KeepInside(WideRect& r, const RECTL& boundary)
{
    const std::int64_t width = r.xRight - r.xLeft;
    const std::int64_t height = r.yTop - r.yBottom;
    std::int64_t x = std::min<std::int64_t>(r.xLeft, boundary.xRight - width);
    std::int64_t y = std::min<std::int64_t>(r.yBottom, boundary.yTop - height);
    x = std::max<std::int64_t>(x, boundary.xLeft);
    y = std::max<std::int64_t>(y, boundary.yBottom);
    r = WideRect { x, y, x + width, y + height };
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
    std::int64_t mouseX = 0; // pointer travel since the start
    std::int64_t mouseY = 0;
    std::int64_t keysX = 0; // keyboard steps since the start
    std::int64_t keysY = 0;
    pm::WideRect wide {};
    RECTL now = start;
    auto follow = [&] {
        const std::int64_t dx = mouseX + keysX;
        const std::int64_t dy = mouseY + keysY;
        wide = pm::WideRect { start.xLeft + dx, start.yBottom + dy, start.xRight + dx, start.yTop + dy };
        if (inBoundary)
            pm::KeepInside(wide, info->rclBoundary);
        now = pm::Narrowed(wide);
    };
    follow();

    pm::TrackingOutline outline(info->cxBorder, info->cyBorder);
    outline.moveTo(now);

    QMSG qmsg {};
    for (;;) {
        if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            // The session is ending: the quit goes back to the program's loop.
            pm::PutBackMsg(qmsg);
            return FALSE;
        }
        if (grab.lost()) {
            // Another client took the pointer, or the display went away. The
            // message that came with the loss is not the drag's: when the
            // display went, it is the desktop's close, and the program must
            // see it to save and end.
            pm::PutBackMsg(qmsg);
            return FALSE;
        }
        if (pm::IsMouseMessage(qmsg.msg)) {
            mouseX = static_cast<std::int64_t>(qmsg.ptl.x) - pointerStart.x;
            mouseY = static_cast<std::int64_t>(qmsg.ptl.y) - pointerStart.y;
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
            const std::int64_t dx = std::max<LONG>(1, info->cxKeyboard);
            const std::int64_t dy = std::max<LONG>(1, info->cyKeyboard);
            if (vk == VK_LEFT)
                keysX -= dx;
            else if (vk == VK_RIGHT)
                keysX += dx;
            else if (vk == VK_UP)
                keysY += dy;
            else if (vk == VK_DOWN)
                keysY -= dy;
            else
                continue;
            // A step that the boundary stopped is not remembered.
            const pm::WideRect before = wide;
            follow();
            if (inBoundary && wide.xLeft == before.xLeft && wide.yBottom == before.yBottom) {
                keysX = wide.xLeft - start.xLeft - mouseX;
                keysY = wide.yBottom - start.yBottom - mouseY;
            }
            outline.moveTo(now);
            continue;
        }
        WinDispatchMsg(hab, &qmsg);
    }
    info->rclTrack = now;
    return TRUE;
}
