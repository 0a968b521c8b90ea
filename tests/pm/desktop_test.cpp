// The desktop's work area: what WinQueryDesktopWorkArea makes of what a
// backend reports (what an X window manager's properties say is in
// tests/x11/workarea_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pm/headless.h"
#include "pm/pm.h"

namespace {

class DesktopWorkArea : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<pm::headless::HeadlessBackend>(pm::DeviceSize { 800, 600 });
        desktop = owned.get();
        pm::UseBackend(std::move(owned));
        hab = WinInitialize(0);
    }
    void TearDown() override { WinTerminate(hab); }

    pm::headless::HeadlessBackend* desktop = nullptr;
    HAB hab = NULLHANDLE;
};

TEST_F(DesktopWorkArea, IsInBottomUpDesktopCoordinates)
{
    desktop->setWorkArea(pm::DeviceRect { 50, 20, 700, 540 }); // panels on all four sides
    RECTL r {};
    ASSERT_TRUE(WinQueryDesktopWorkArea(HWND_DESKTOP, &r));
    EXPECT_EQ(r.xLeft, 50);
    EXPECT_EQ(r.yBottom, 40);
    EXPECT_EQ(r.xRight, 750);
    EXPECT_EQ(r.yTop, 580);
}

TEST_F(DesktopWorkArea, RefusesAnotherWindowOrNoRectangle)
{
    RECTL r { 1, 2, 3, 4 };
    EXPECT_FALSE(WinQueryDesktopWorkArea(NULLHANDLE, &r));
    EXPECT_FALSE(WinQueryDesktopWorkArea(0x4711, &r));
    EXPECT_EQ(r.xLeft, 1);
    EXPECT_EQ(r.yTop, 4);
    EXPECT_FALSE(WinQueryDesktopWorkArea(HWND_DESKTOP, nullptr));
}

} // namespace
