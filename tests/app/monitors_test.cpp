// A desktop of two monitors side by side: the first start goes to the
// primary one's corner, a dialog opened at the pointer keeps to the pointer's
// monitor, the drag may cross to the other, and a clock that no monitor
// shows any more (one unplugged) stands in the primary's corner for the run
// while its stored place waits for the user.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/zorvik.h"
#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr int kHead = 1280;
constexpr int kWidth = 2 * kHead;
constexpr int kHeight = 800;
constexpr pm::DeviceSize kScreen { kWidth, kHeight };
const pm::Monitor kLeft { { 0, 0, kHead, kHeight }, {}, false };
const pm::Monitor kRight { { kHead, 0, kHead, kHeight }, {}, false };

pm::Monitor Primary(pm::Monitor m)
{
    m.primary = true;
    return m;
}

using Point = std::pair<LONG, LONG>;

// The frame's lower-left corner, desktop coordinates.
Point FrameCorner(const HeadlessApp& app)
{
    const auto r = app.frameRect();
    return { r.x, kHeight - r.y - r.height };
}

std::optional<Point> StoredPosition(const HeadlessApp& app)
{
    const auto bytes = app.stored("POSITION");
    if (!bytes || bytes->size() != 8)
        return std::nullopt;
    POINTL p;
    std::memcpy(&p, bytes->data(), 8);
    return Point { p.x, p.y };
}

struct FirstStartCase {
    const char* name;
    std::vector<pm::Monitor> monitors;
    std::optional<pm::DeviceRect> workArea; // the desktop's, over both
    Point corner;                           // the client's lower-left corner
};

class TwoMonitorsFirstStart : public ::testing::TestWithParam<FirstStartCase> { };

TEST_P(TwoMonitorsFirstStart, GoesToThePrimaryMonitorsWorkAreaCorner)
{
    const FirstStartCase& c = GetParam();
    HeadlessApp app(kScreen);
    app.setMonitors(c.monitors);
    app.setWorkArea(c.workArea);
    Point at;
    ASSERT_EQ(app.run({ Wait(10), [&](HeadlessBackend&) { at = FrameCorner(app); } }), 0);
    EXPECT_EQ(at, c.corner);
    EXPECT_EQ(StoredPosition(app), c.corner);
}

INSTANTIATE_TEST_SUITE_P(Desktops, TwoMonitorsFirstStart,
    ::testing::Values(FirstStartCase { "LeftPrimary", { Primary(kLeft), kRight }, std::nullopt, { 0, 0 } },
        FirstStartCase { "RightPrimary", { kLeft, Primary(kRight) }, std::nullopt, { kHead, 0 } },
        FirstStartCase { "NoneSaysPrimaryTheFirstIs", { kRight, kLeft }, std::nullopt, { kHead, 0 } },
        // A panel along the bottom of both: each monitor's work area is the
        // desktop's cut to it.
        FirstStartCase { "RightPrimaryAbovePanel", { kLeft, Primary(kRight) },
            pm::DeviceRect { 0, 0, kWidth, kHeight - 30 }, { kHead, 30 } },
        // A smaller right monitor, top-aligned: its bottom is higher up.
        FirstStartCase { "SmallerRightPrimary",
            { kLeft, Primary(pm::Monitor { { kHead, 0, 1024, 600 }, {}, false }) }, std::nullopt,
            { kHead, kHeight - 600 } }),
    CaseName);

// The Selection Menu opened from the clock at the inner edge of either
// monitor stays wholly on that monitor, not across both.
struct EdgeCase {
    const char* name;
    LONG clockX;   // the clock's left edge
    bool onRight;  // the monitor that the pointer is on
};

class DialogAtThePointer : public ::testing::TestWithParam<EdgeCase> { };

TEST_P(DialogAtThePointer, KeepsToThePointersMonitor)
{
    const EdgeCase& c = GetParam();
    HeadlessApp app(kScreen);
    app.setMonitors({ Primary(kLeft), kRight });
    const POINTL stored { c.clockX, 300 };
    app.store("POSITION", &stored, 8);
    RECTL menu {};
    pm::DevicePoint pointer {};
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      const auto r = app.frameRect();
                      // The pointer on the clock, just inside the monitor it is on.
                      pointer = { c.onRight ? kHead + 2 : kHead - 3, r.y + r.height / 2 };
                      d.click(1, pointer);
                  },
                  Do([&](HeadlessBackend&) {
                      WinQueryWindowRect(Dialog(), &menu);
                      WinMapWindowPoints(Dialog(), HWND_DESKTOP, reinterpret_cast<POINTL*>(&menu), 2);
                  }),
                  Key(VK_ESC), Wait(10) }),
        0);
    ASSERT_GT(menu.xRight, menu.xLeft);
    if (c.onRight) {
        EXPECT_GE(menu.xLeft, kHead);
        EXPECT_LE(menu.xRight, kWidth);
    } else {
        EXPECT_GE(menu.xLeft, 0);
        EXPECT_LE(menu.xRight, kHead);
    }
}

INSTANTIATE_TEST_SUITE_P(TwoMonitors, DialogAtThePointer,
    ::testing::Values(EdgeCase { "LeftMonitorsRightEdge", kHead - 60, false },
        EdgeCase { "RightMonitorsLeftEdge", kHead - 60, true }),
    CaseName);

// The drag's boundary is the whole screen: the clock goes over to the other
// monitor.
TEST(TwoMonitors, TheDragCrossesToTheOtherMonitor)
{
    HeadlessApp app(kScreen);
    app.setMonitors({ Primary(kLeft), kRight });
    const POINTL stored { 1000, 300 };
    app.store("POSITION", &stored, 8);
    pm::DevicePoint grip {};
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      const auto r = app.frameRect();
                      grip = { r.x + 5, r.y + r.height / 2 };
                      d.pressButton(2, grip);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ grip.x + 900, grip.y }); },
                  [&](HeadlessBackend& d) { d.releaseButton(2, { grip.x + 900, grip.y }); },
                  [](HeadlessBackend& d) { d.poke(); } }),
        0);
    EXPECT_EQ(StoredPosition(app), (Point { 1900, 300 }));
}

// A place that no monitor shows: the clock stands in the primary monitor's
// corner for the run; the stored place is left as it is, until a drag.
struct LostCase {
    const char* name;
    pm::DeviceSize screen;
    std::vector<pm::Monitor> monitors;
    POINTL stored;
    Point shown;
};

class LostClock : public ::testing::TestWithParam<LostCase> { };

TEST_P(LostClock, StandsInThePrimaryCornerAndKeepsItsStoredPlace)
{
    const LostCase& c = GetParam();
    HeadlessApp app(c.screen);
    app.setMonitors(c.monitors);
    app.store("POSITION", &c.stored, 8);
    Point at;
    ASSERT_EQ(app.run({ Wait(10), [&](HeadlessBackend&) { at = FrameCorner(app); } }), 0);
    EXPECT_EQ(at, c.shown);
    EXPECT_EQ(StoredPosition(app), (Point { c.stored.x, c.stored.y }));
}

INSTANTIATE_TEST_SUITE_P(Desktops, LostClock,
    ::testing::Values(
        // The right monitor was unplugged and the screen shrank with it.
        LostCase { "ScreenShrank", { kHead, kHeight }, {}, { 1500, 300 }, { 0, 0 } },
        // The right monitor is off, the screen as wide as before.
        LostCase { "MonitorOff", kScreen, { Primary(kLeft) }, { 1500, 300 }, { 0, 0 } },
        LostCase { "RightIsPrimaryNow", kScreen, { kLeft, Primary(pm::Monitor { { kHead, 0, 800, 600 }, {}, false }) },
            { 2200, 100 }, { kHead, kHeight - 600 } },
        // Partly on a monitor: left where it is.
        LostCase { "PartlyOnTheLeftMonitor", kScreen, { Primary(kLeft) }, { kHead - 10, 300 }, { kHead - 10, 300 } }),
    CaseName);

// A monitor goes away while the clock runs on it: the clock stays; the next
// start finds it, and a drag from there stores the new place.
TEST(TwoMonitors, AMonitorThatGoesAwayLeavesTheClockUntilTheNextStart)
{
    HeadlessApp app(kScreen);
    app.setMonitors({ Primary(kLeft), kRight });
    const POINTL stored { 1500, 300 };
    app.store("POSITION", &stored, 8);
    Point before, after;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      before = FrameCorner(app);
                      d.setMonitors({ Primary(kLeft) });
                      d.advance(3000);
                  },
                  [&](HeadlessBackend&) { after = FrameCorner(app); } }),
        0);
    EXPECT_EQ(before, (Point { 1500, 300 }));
    EXPECT_EQ(after, before);
    EXPECT_EQ(StoredPosition(app), (Point { 1500, 300 }));

    ResetProgramVariables();
    app.setMonitors({ Primary(kLeft) });
    Point next;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      next = FrameCorner(app);
                      WinPostMsg(AppContext.hwndClient, WM_BUTTON2DOWN, nullptr, nullptr);
                      d.poke();
                  },
                  [](HeadlessBackend& d) { d.key(VK_UP); }, [](HeadlessBackend& d) { d.key(VK_ENTER); },
                  [](HeadlessBackend& d) { d.poke(); } }),
        0);
    EXPECT_EQ(next, (Point { 0, 0 }));
    EXPECT_EQ(StoredPosition(app), (Point { 0, 8 }));
}

} // namespace
} // namespace zorvik_test
