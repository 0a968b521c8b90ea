// The clock under faults of its desktop, on the headless desktop: the display
// going away in the middle of a drag, a dialog or a restart; positions at the
// ends of what a LONG holds; a window manager moving the clock.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"
#include "support/trace.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

pm::DevicePoint InsideClock(HeadlessApp& app)
{
    const auto r = app.frameRect();
    return { r.x + 5, r.y + r.height / 2 };
}

// ------------------------------------------------- the display goes away

struct Loss {
    const char* name;
    // What the user is doing when the display goes; the last step ends it.
    std::vector<Step> (*steps)(HeadlessApp& app, pm::Millis* gone);
    LONG border; // PUTINBORDER saved at the end
};

Step Disconnect(pm::Millis* gone)
{
    return [gone](HeadlessBackend& d) {
        *gone = d.now();
        d.disconnect();
    };
}

std::vector<Step> DuringDrag(HeadlessApp& app, pm::Millis* gone)
{
    return { Wait(10), [&app](HeadlessBackend& d) { d.pressButton(2, InsideClock(app)); },
        [](HeadlessBackend& d) { d.movePointer({ 500, 300 }); }, Disconnect(gone) };
}

std::vector<Step> DuringMenu(HeadlessApp&, pm::Millis* gone) { return { Wait(10), OpenMenu(), Disconnect(gone) }; }

std::vector<Step> DuringColours(HeadlessApp&, pm::Millis* gone)
{
    return { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS), Disconnect(gone) };
}

// The click on "Thin Border" and the end of the session come in one batch:
// the restart runs with the desktop's news already in, and its own frame
// is all that is left to hear of it.
std::vector<Step> MidRestart(HeadlessApp&, pm::Millis* gone)
{
    return { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS), [gone](HeadlessBackend& d) {
                d.click(1, CentreOf(Control(IDC_THIN_BORDER)));
                *gone = d.now();
                d.disconnect();
            } };
}

std::vector<Step> AfterRestart(HeadlessApp&, pm::Millis* gone)
{
    return { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS), Click(IDC_THIN_BORDER), Wait(10), Disconnect(gone) };
}

class DisplayLost : public ::testing::TestWithParam<Loss> { };

TEST_P(DisplayLost, SavesEverythingAndEndsWithZeroAtOnce)
{
    const Loss& loss = GetParam();
    HeadlessApp app;
    const POINTL start { 100, 100 };
    app.store("POSITION", &start, 8);
    pm::Millis gone = -1;
    int status = -1;
    // A program that waits on after the display went would wait for ever:
    // the headless desktop says so by throwing.
    EXPECT_NO_THROW(status = app.run(loss.steps(app, &gone)));
    EXPECT_EQ(status, 0);
    ASSERT_GE(gone, 0) << "the display never went";
    EXPECT_LT(app.desktop().now() - gone, 1000);
    for (const char* key : { "POSITION", "FOREGROUND", "BACKGROUND", "PUTINBORDER", "SELECTINFO" })
        EXPECT_TRUE(app.stored(key)) << key << " was not saved";
    EXPECT_EQ(app.stored("POSITION"), PositionBytes(100, 100));
    EXPECT_EQ(app.stored("PUTINBORDER"), LongBytes(loss.border));
}

INSTANTIATE_TEST_SUITE_P(Faults, DisplayLost,
    ::testing::Values(Loss { "DuringDrag", DuringDrag, 0 }, Loss { "DuringMenu", DuringMenu, 0 },
        Loss { "DuringColours", DuringColours, 0 }, Loss { "MidRestart", MidRestart, 1 },
        Loss { "AfterRestart", AfterRestart, 1 }),
    CaseName);

// ------------------------------------------- positions at a LONG's ends

struct Far {
    const char* name;
    LONG x, y; // POSITION
};

class FarPosition : public ::testing::TestWithParam<std::tuple<Far, LONG>> { };

// No monitor shows such a place: for the run the clock stands where a first
// start puts it (the client in the screen's corner), and the stored place
// comes back unchanged.
TEST_P(FarPosition, StandsInTheCornerForTheRunAndComesBackUnchanged)
{
    const auto& [far, border] = GetParam();
    HeadlessApp app;
    const POINTL stored { far.x, far.y };
    app.store("POSITION", &stored, 8);
    app.store("PUTINBORDER", &border, 4);
    pm::DeviceRect shown {};
    ASSERT_EQ(app.run({ Wait(10), [&](HeadlessBackend& d) {
                           shown = app.frameRect();
                           d.poke();
                       } }),
        0);
    EXPECT_EQ(shown.x, -border);
    EXPECT_EQ(shown.y + shown.height, kHeight + border);
    EXPECT_EQ(app.stored("POSITION"), PositionBytes(far.x, far.y));
}

TEST_P(FarPosition, AKeyboardDragFromTheCornerStoresTheNewPlace)
{
    // The user takes the clock from where it stands for the run: the place
    // dropped, on the screen, becomes the stored one.
    const auto& [far, border] = GetParam();
    HeadlessApp app;
    const POINTL stored { far.x, far.y };
    app.store("POSITION", &stored, 8);
    app.store("PUTINBORDER", &border, 4);
    pm::DeviceRect dropped {};
    ASSERT_EQ(app.run({ Wait(10),
                  [](HeadlessBackend& d) {
                      WinPostMsg(AppContext.hwndClient, WM_BUTTON2DOWN, nullptr, nullptr);
                      d.poke();
                  },
                  [](HeadlessBackend& d) { d.key(VK_LEFT); }, [](HeadlessBackend& d) { d.key(VK_ENTER); },
                  [&](HeadlessBackend& d) {
                      dropped = app.frameRect();
                      d.poke();
                  } }),
        0);
    EXPECT_GE(dropped.x, 0);
    EXPECT_GE(dropped.y, 0);
    EXPECT_LE(dropped.x + dropped.width, kWidth);
    EXPECT_LE(dropped.y + dropped.height, kHeight);
    EXPECT_EQ(app.stored("POSITION"), PositionBytes(dropped.x, kHeight - dropped.y - dropped.height));
}

INSTANTIATE_TEST_SUITE_P(Faults, FarPosition,
    ::testing::Combine(::testing::Values(Far { "Largest", INT32_MAX, INT32_MAX },
                           Far { "Smallest", INT32_MIN, INT32_MIN },
                           Far { "LargestXSmallestY", INT32_MAX, INT32_MIN },
                           Far { "SmallestXLargestY", INT32_MIN, INT32_MAX },
                           Far { "FarRightFarDown", 100000, -100000 },
                           Far { "FarLeftFarUp", -100000, 100000 },
                           Far { "JustPastX", 32768, 300 }),
        ::testing::Values(0, 1)),
    [](const ::testing::TestParamInfo<std::tuple<Far, LONG>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Bordered" : "Plain");
    });

// ------------------------------------------- a window manager moves it

TEST(MovedByTheDesktop, ADragStartsFromTheMovedPlaceAndOnlyTheDragWrites)
{
    HeadlessApp app;
    const POINTL start { 100, 100 };
    app.store("POSITION", &start, 8);
    app.trace(true);
    pm::DeviceRect moved {}, afterTick {}, dropped {};
    POINTL frameCorner {};
    pm::DevicePoint grip {};
    ASSERT_EQ(app.run({
                  Wait(10),
                  [&](HeadlessBackend& d) { d.moveSurface(*app.frameSurface(), { 300, 200 }); },
                  Wait(1500), // ticks, and the clock stays where the desktop put it
                  [&](HeadlessBackend& d) {
                      afterTick = app.frameRect();
                      WinMapWindowPoints(AppContext.hwndFrame, HWND_DESKTOP, &frameCorner, 1);
                      moved = app.frameRect();
                      grip = InsideClock(app);
                      d.pressButton(2, grip);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ grip.x + 150, grip.y - 40 }); },
                  [&](HeadlessBackend& d) { d.releaseButton(2, { grip.x + 150, grip.y - 40 }); },
                  [&](HeadlessBackend& d) {
                      dropped = app.frameRect();
                      d.poke();
                  },
              }),
        0);
    EXPECT_EQ(afterTick.x, 300);
    EXPECT_EQ(afterTick.y, 200);
    // The window manager's idea of the frame followed the desktop.
    EXPECT_EQ(frameCorner.x, 300);
    EXPECT_EQ(frameCorner.y, kHeight - 200 - moved.height);
    EXPECT_EQ(dropped.x, 450);
    EXPECT_EQ(dropped.y, 160);
    const LONG y = kHeight - 160 - dropped.height;
    EXPECT_EQ(ClockSettings.framePos.x, 450);
    EXPECT_EQ(ClockSettings.framePos.y, y);
    EXPECT_EQ(app.stored("POSITION"), PositionBytes(450, y));
    // The drag wrote; the move did not. The frame heard of the move once.
    EXPECT_EQ(WritesBeforeClose(app.traceRecords()), std::vector<std::string> { "POSITION" });
    EXPECT_EQ(Count(Before(app.traceRecords(), IsMessage(WM_BUTTON2DOWN)), IsMessage(WM_MOVE)), 1);
}

TEST(MovedByTheDesktop, AMoveAloneLeavesThePositionAsStored)
{
    HeadlessApp app;
    const POINTL start { 100, 100 };
    app.store("POSITION", &start, 8);
    app.trace(true);
    ASSERT_EQ(app.run({ Wait(10), [&](HeadlessBackend& d) { d.moveSurface(*app.frameSurface(), { 400, 50 }); },
                  Wait(1500) }),
        0);
    EXPECT_TRUE(WritesBeforeClose(app.traceRecords()).empty());
    EXPECT_EQ(app.stored("POSITION"), PositionBytes(100, 100));
}

// ------------------------------------------------ keys that come together

TEST(KeysTogether, EachGoesWhereTheFocusIsWhenItIsTaken)
{
    // A busy clock finds several keys waiting at once: Tab, Tab and Space
    // from "~Save" press "Thin Border", as they do one at a time (and not
    // "~Save", which had the focus when they came).
    HeadlessApp app;
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(), Click(IDC_MENU_COLORS),
                  [](HeadlessBackend& d) {
                      d.key(VK_TAB);
                      d.key(VK_TAB);
                      d.key(VK_SPACE, " ");
                  },
                  Wait(10) }),
        0);
    EXPECT_EQ(app.stored("PUTINBORDER"), LongBytes(1));
    EXPECT_EQ(app.starts().size(), 2u) << "the border switch restarts the clock once";
}

} // namespace
} // namespace zorvik_test
