// WinTrackRect: an outline of a rectangle that the user moves with the mouse
// or the arrow keys, kept inside a boundary, while the program's other windows
// go on ticking and painting. The outline is four thin overlay surfaces, so it
// shows on every desktop, composited or not, and never touches the windows
// underneath.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "session.h"
#include "trace.h"

using pm::Session;
using pm::Window;

namespace pm {
namespace {

// Four strips around a rectangle, in black and white dashes that show on any
// background.
class Outline {
public:
    Outline(Backend& backend, LONG cxBorder, LONG cyBorder)
        : backend_(backend)
        , cx_(std::max<LONG>(1, cxBorder))
        , cy_(std::max<LONG>(1, cyBorder))
    {
    }
    ~Outline()
    {
        for (auto& strip : strips_)
            if (strip.id != 0)
                backend_.destroySurface(strip.id);
    }
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;

    // Shows the outline at a rectangle in PM desktop coordinates.
    void moveTo(const RECTL& r)
    {
        const int screenHeight = backend_.screenSize().height;
        const int x = r.xLeft;
        const int top = screenHeight - r.yTop;
        const int width = std::max<LONG>(1, r.xRight - r.xLeft);
        const int height = std::max<LONG>(1, r.yTop - r.yBottom);
        const std::array<DeviceRect, 4> rects { {
            { x, top, width, cy_ },                            // top
            { x, top + height - cy_, width, cy_ },             // bottom
            { x, top, cx_, height },                           // left
            { x + width - cx_, top, cx_, height },             // right
        } };
        for (std::size_t i = 0; i < rects.size(); ++i)
            place(strips_[i], rects[i]);
    }

private:
    struct Strip {
        SurfaceId id = 0;
        DeviceRect rect;
        std::vector<std::uint32_t> pixels;
    };

    void place(Strip& strip, const DeviceRect& rect)
    {
        const bool resized = strip.rect.width != rect.width || strip.rect.height != rect.height;
        if (strip.id == 0) {
            SurfaceSpec spec;
            spec.rect = rect;
            spec.role = SurfaceRole::Overlay;
            strip.id = backend_.createSurface(spec);
        } else if (strip.rect == rect) {
            return;
        } else {
            backend_.setSurfaceRect(strip.id, rect);
        }
        const bool first = strip.rect.width == 0;
        strip.rect = rect;
        if (resized || first) {
            strip.pixels.resize(static_cast<std::size_t>(rect.width) * rect.height);
            for (int y = 0; y < rect.height; ++y)
                for (int x = 0; x < rect.width; ++x)
                    strip.pixels[static_cast<std::size_t>(y) * rect.width + x]
                        = ((x + y) / 3) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
        }
        if (first)
            backend_.showSurface(strip.id, true);
        backend_.raiseSurface(strip.id);
        const PixelView view { reinterpret_cast<const std::uint8_t*>(strip.pixels.data()), rect.width, rect.height,
            rect.width * 4 };
        backend_.present(strip.id, view, DeviceRect { 0, 0, rect.width, rect.height });
    }

    Backend& backend_;
    LONG cx_;
    LONG cy_;
    std::array<Strip, 4> strips_ {};
};

class InputGrab {
public:
    InputGrab(Backend& backend, SurfaceId surface)
        : backend_(backend)
        , held_(surface != 0 && backend.grabInput(surface))
    {
    }
    ~InputGrab()
    {
        if (held_)
            backend_.releaseInput();
    }
    InputGrab(const InputGrab&) = delete;
    InputGrab& operator=(const InputGrab&) = delete;
    bool held() const { return held_; }

private:
    Backend& backend_;
    bool held_;
};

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
    auto& s = Session::get();
    if (!info || s.hmq == NULLHANDLE || !(info->fs & TF_MOVE))
        return FALSE;
    auto& backend = s.backend();

    // The grab belongs to the active frame, which the tracking button pressed.
    pm::SurfaceId surface = 0;
    if (Window* active = s.find(s.active); active && active->top)
        surface = active->top->native;
    const pm::InputGrab grab(backend, surface);
    if (!grab.held())
        return FALSE;
    const unsigned lostAtStart = s.inputLost;

    const RECTL start = info->rclTrack;
    const bool inBoundary = (info->fs & TF_ALLINBOUNDARY) != 0;
    POINTL pointerStart {};
    if (s.lastMousePos)
        pointerStart = *s.lastMousePos; // the press that started the drag
    else
        WinQueryPointerPos(HWND_DESKTOP, &pointerStart);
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

    pm::Outline outline(backend, info->cxBorder, info->cyBorder);
    outline.moveTo(now);

    QMSG qmsg {};
    for (;;) {
        if (!WinGetMsg(s.hab, &qmsg, NULLHANDLE, 0, 0)) {
            // The session is ending: give the end back to the program's loop.
            WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
            return FALSE;
        }
        if (s.inputLost != lostAtStart)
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
        WinDispatchMsg(s.hab, &qmsg);
    }
    info->rclTrack = now;
    return TRUE;
}
