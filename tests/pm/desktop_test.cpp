// The desktop's work area: what an X window manager's properties say, and
// what WinQueryDesktopWorkArea makes of what a backend reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pm/headless.h"
#include "pm/pm.h"
#include "pm/x11/x11_workarea.h"

namespace {

struct PropertyCase {
    const char* name;
    std::vector<std::uint32_t> workArea;
    std::optional<std::uint32_t> currentDesktop;
    std::optional<pm::DeviceRect> expected;
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class WorkAreaProperty : public ::testing::TestWithParam<PropertyCase> { };

TEST_P(WorkAreaProperty, GivesTheCurrentDesktopsAreaOrNothing)
{
    const PropertyCase& c = GetParam();
    EXPECT_EQ(pm::x11::WorkAreaFromProperties(c.workArea, c.currentDesktop), c.expected);
}

const std::vector<std::uint32_t> kTwoDesktops { 0, 0, 1024, 728, 0, 30, 1024, 738 };

INSTANTIATE_TEST_SUITE_P(Values, WorkAreaProperty,
    ::testing::Values(PropertyCase { "OneDesktop", { 0, 0, 1024, 728 }, 0, pm::DeviceRect { 0, 0, 1024, 728 } },
        PropertyCase { "SecondDesktopIsCurrent", kTwoDesktops, 1, pm::DeviceRect { 0, 30, 1024, 738 } },
        PropertyCase { "NoCurrentDesktopTakesTheFirst", kTwoDesktops, std::nullopt, pm::DeviceRect { 0, 0, 1024, 728 } },
        PropertyCase { "CurrentDesktopPastTheListTakesTheFirst", kTwoDesktops, 7, pm::DeviceRect { 0, 0, 1024, 728 } },
        PropertyCase { "Empty", {}, 0, std::nullopt },
        PropertyCase { "NotWholeAreas", { 0, 0, 1024, 728, 5 }, 0, std::nullopt },
        PropertyCase { "TooShort", { 0, 0, 1024 }, 0, std::nullopt },
        PropertyCase { "ZeroSize", { 0, 0, 0, 728 }, 0, std::nullopt },
        // Negative numbers sent as CARDINALs arrive as huge ones.
        PropertyCase { "NegativeOrigin", { 0xFFFFFFCEu, 0, 1024, 728 }, 0, std::nullopt },
        PropertyCase { "HugeWidth", { 0, 0, 0x80000000u, 728 }, 0, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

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
