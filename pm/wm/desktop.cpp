// The desktop as a whole: the part of the screen that its panels and docks
// leave to windows. The backend reports what the desktop announces; whatever
// it says, a program gets a rectangle on the screen that it can stand in.
#include <algorithm>
#include <cstdint>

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
