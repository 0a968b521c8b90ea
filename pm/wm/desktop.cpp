// The desktop as a whole and its monitors: the part of the screen that the
// panels and docks leave to windows, on all monitors or on one. The backend
// reports what the desktop announces; whatever it says, a program gets a
// rectangle on the screen that it can stand in.
#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "session.h"
#include "trace.h"

namespace {

// The announced area cut to the screen, in device pixels; the whole screen
// when nothing of it lies on the screen. 64-bit sums: a desktop may announce
// any numbers.
pm::DeviceRect UsableWorkArea(pm::DeviceRect area, pm::DeviceSize screen)
{
    const std::int64_t left = std::max<std::int64_t>(area.x, 0);
    const std::int64_t top = std::max<std::int64_t>(area.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t { area.x } + area.width, screen.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t { area.y } + area.height, screen.height);
    if (area.width <= 0 || area.height <= 0 || right <= left || bottom <= top)
        return { 0, 0, screen.width, screen.height };
    return { static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
        static_cast<int>(bottom - top) };
}

} // namespace

BOOL WinQueryDesktopWorkArea(HWND desktop, PRECTL rect)
{
    pm::ApiCall api("WinQueryDesktopWorkArea");
    if (desktop != HWND_DESKTOP || !rect)
        return FALSE;
    const pm::Backend& backend = pm::Session::get().backend();
    const pm::DeviceSize screen = backend.screenSize();
    const pm::DeviceRect area = UsableWorkArea(backend.workArea(), screen);
    // PM counts from the screen's lower-left corner, upwards.
    rect->xLeft = area.x;
    rect->yBottom = screen.height - (area.y + area.height);
    rect->xRight = area.x + area.width;
    rect->yTop = screen.height - area.y;
    return TRUE;
}

namespace {

RECTL ToDesktop(const pm::DeviceRect& r, std::int64_t screenHeight)
{
    return RECTL { r.x, static_cast<LONG>(screenHeight - (std::int64_t { r.y } + r.height)), r.x + r.width,
        static_cast<LONG>(screenHeight - r.y) };
}

std::int64_t OverlapArea(const RECTL& a, const RECTL& b)
{
    const std::int64_t w = std::int64_t { std::min(a.xRight, b.xRight) } - std::max(a.xLeft, b.xLeft);
    const std::int64_t h = std::int64_t { std::min(a.yTop, b.yTop) } - std::max(a.yBottom, b.yBottom);
    return w > 0 && h > 0 ? w * h : 0;
}

// How far apart two rectangles are (0 when they touch or overlap).
double Gap(const RECTL& a, const RECTL& b)
{
    const double dx = std::max<double>({ 0.0, double(b.xLeft) - a.xRight, double(a.xLeft) - b.xRight });
    const double dy = std::max<double>({ 0.0, double(b.yBottom) - a.yTop, double(a.yBottom) - b.yTop });
    return std::hypot(dx, dy);
}

// The monitors as a program may use them: on the screen, each with a work
// area inside itself, one of them primary; the whole screen when the
// backend names none that shows.
std::vector<pm::Monitor> UsableMonitors(const pm::Backend& backend)
{
    using pm::DeviceRect, pm::DeviceSize, pm::Intersection, pm::Monitor;
    const DeviceSize screen = backend.screenSize();
    const DeviceRect whole { 0, 0, screen.width, screen.height };
    std::vector<Monitor> usable;
    for (Monitor m : backend.monitors()) {
        m.rect = Intersection(m.rect, whole);
        if (m.rect.empty())
            continue;
        const DeviceRect area = Intersection(m.workArea, m.rect);
        m.workArea = area.empty() ? m.rect : area;
        usable.push_back(m);
    }
    if (usable.empty())
        usable.push_back(Monitor { whole, UsableWorkArea(backend.workArea(), screen), true });
    // Exactly one is primary: the first that says so, else the first.
    const auto primary = std::find_if(usable.begin(), usable.end(), [](const Monitor& m) { return m.primary; });
    const auto chosen = primary == usable.end() ? usable.begin() : primary;
    for (auto it = usable.begin(); it != usable.end(); ++it)
        it->primary = it == chosen;
    return usable;
}

} // namespace

BOOL WinQueryMonitorWorkArea(HWND desktop, const RECTL* rect, ULONG flags, PRECTL workArea)
{
    pm::ApiCall api("WinQueryMonitorWorkArea");
    if (desktop != HWND_DESKTOP || !workArea)
        return FALSE;
    const pm::Backend& backend = pm::Session::get().backend();
    const std::int64_t screenHeight = backend.screenSize().height;
    const std::vector<pm::Monitor> monitors = UsableMonitors(backend);
    const pm::Monitor* best = nullptr;
    if (!rect) {
        best = &*std::find_if(monitors.begin(), monitors.end(), [](const pm::Monitor& m) { return m.primary; });
    } else {
        // A point, or a rectangle that is one, counts as the pel there.
        RECTL r = *rect;
        r.xRight = std::max(r.xRight, r.xLeft == std::numeric_limits<LONG>::max() ? r.xLeft : r.xLeft + 1);
        r.yTop = std::max(r.yTop, r.yBottom == std::numeric_limits<LONG>::max() ? r.yBottom : r.yBottom + 1);
        std::int64_t most = 0;
        for (const pm::Monitor& m : monitors) {
            const std::int64_t overlap = OverlapArea(r, ToDesktop(m.workArea, screenHeight));
            if (overlap > most) {
                most = overlap;
                best = &m;
            }
        }
        if (!best && (flags & MWA_NEAREST)) {
            double nearest = HUGE_VAL;
            for (const pm::Monitor& m : monitors) {
                const double gap = Gap(r, ToDesktop(m.workArea, screenHeight));
                if (gap < nearest) {
                    nearest = gap;
                    best = &m;
                }
            }
        }
    }
    if (!best)
        return FALSE;
    *workArea = ToDesktop(best->workArea, screenHeight);
    return TRUE;
}
