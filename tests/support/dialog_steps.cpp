/*
 * Finds visible dialogs on the headless desktop and builds steps that click and press keys in
 * them. A step looks its control up when it runs, not when it is built, so a list can name
 * controls of dialogs that earlier steps have yet to open. Control positions become top-down
 * screen points before the click.
 */
#include "support/dialog_steps.h"

#include <gtest/gtest.h>

namespace zorvik_test {

std::vector<std::string> OpenDialogs(HeadlessBackend& d)
{
    std::vector<std::string> titles;
    for (auto id : d.stacking())
        if (const auto* s = d.surface(id); s && s->visible && s->spec.role == pm::SurfaceRole::Dialog)
            titles.push_back(s->spec.title);
    return titles;
}

std::optional<pm::SurfaceId> DialogSurface(HeadlessBackend& d, const std::string& title)
{
    for (const auto& [id, s] : d.surfaces())
        if (s.visible && s.spec.role == pm::SurfaceRole::Dialog && s.spec.title == title)
            return id;
    return std::nullopt;
}

HWND Dialog() { return WinQueryActiveWindow(HWND_DESKTOP); }
HWND Control(ULONG id) { return WinWindowFromID(Dialog(), id); }

pm::DevicePoint ScreenPoint(HWND hwnd, LONG x, LONG yFromTop)
{
    RECTL r {};
    WinQueryWindowRect(hwnd, &r);
    // Row 0 from the top is yTop - 1 in PM. In a window 100 high with its bottom at 200 on a
    // 768-line screen, that maps to 299 and returns as 767 - 299 = 468.
    POINTL p { x, r.yTop - 1 - yFromTop };
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
    return { p.x, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - 1 - p.y };
}

pm::DevicePoint CentreOf(HWND hwnd)
{
    RECTL r {};
    WinQueryWindowRect(hwnd, &r);
    return ScreenPoint(hwnd, r.xRight / 2, r.yTop - 1 - r.yTop / 2);
}

Step OpenMenu(pm::DevicePoint* where)
{
    return [where](HeadlessBackend& d) {
        const auto frame = d.surface(d.stacking().front())->spec.rect;
        const pm::DevicePoint p { frame.x + frame.width / 2, frame.y + frame.height / 2 };
        if (where)
            *where = p;
        d.click(1, p);
    };
}

Step Click(ULONG id)
{
    return [id](HeadlessBackend& d) {
        const HWND control = Control(id);
        // A failed assertion leaves this step without clicking; later steps still run.
        ASSERT_NE(control, NULLHANDLE) << "no control " << id << " in the active dialog";
        d.click(1, CentreOf(control));
    };
}

Step Key(USHORT vk, USHORT modifiers) { return [=](HeadlessBackend& d) { d.key(vk, {}, modifiers); }; }

Step Do(std::function<void(HeadlessBackend&)> f)
{
    return [f](HeadlessBackend& d) {
        f(d);
        // The poke comes after f so that the run loop hands control back to the program before the
        // next step.
        d.poke();
    };
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace zorvik_test
