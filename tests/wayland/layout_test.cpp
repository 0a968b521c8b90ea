// The outputs of a Wayland desktop as one screen of device pixels, and a
// rectangle of the core as an output and margins.
#include <gtest/gtest.h>

#include <vector>

#include "pm/wayland/wayland_layout.h"
#include "support/case_name.h"

namespace {

using pm::DeviceRect;
using pm::wayland::DesktopLayout;
using pm::wayland::OutputGeometry;
using pm::wayland::Placement;
using zorvik_test::CaseName;
using zorvik_test::PrintTo;

// Two outputs side by side as sway places them; names as a registry's.
const OutputGeometry kLeft { 38, 0, 0, 1024, 768, 1 };
const OutputGeometry kRight { 41, 1024, 0, 800, 600, 1 };

TEST(DesktopLayout, TheScreenIsTheUnionOfTheOutputsFromItsTopLeftCorner)
{
    // The compositor's space may start left of and above 0,0.
    const DesktopLayout layout({ { 1, -800, -100, 800, 600, 1 }, { 2, 0, 0, 1024, 768, 1 } }, 1);
    EXPECT_EQ(layout.size().width, 1824);
    EXPECT_EQ(layout.size().height, 868);
    EXPECT_EQ(layout.deviceRect(layout.outputs()[0]), (DeviceRect { 0, 0, 800, 600 }));
    EXPECT_EQ(layout.deviceRect(layout.outputs()[1]), (DeviceRect { 800, 100, 1024, 768 }));
}

TEST(DesktopLayout, CountsDevicePixelsAtTheDesktopsScale)
{
    const DesktopLayout layout({ { 1, 0, 0, 960, 540, 2 }, { 2, 960, 0, 800, 600, 1 } }, 2);
    EXPECT_EQ(layout.size().width, 3520);
    EXPECT_EQ(layout.size().height, 1200);
    EXPECT_EQ(layout.deviceRect(layout.outputs()[1]), (DeviceRect { 1920, 0, 1600, 1200 }));
}

TEST(DesktopLayout, WithoutOutputsIsOnePelAndNoMonitor)
{
    const DesktopLayout none({}, 1);
    EXPECT_EQ(none.size().width, 1);
    EXPECT_EQ(none.size().height, 1);
    EXPECT_TRUE(none.monitors().empty());
    EXPECT_EQ(none.outputFor({ 10, 10, 5, 5 }), -1);
    // An output that has not said its size yet counts as none.
    EXPECT_TRUE(DesktopLayout({ { 3, 0, 0, 0, 0, 1 } }, 1).outputs().empty());
}

TEST(DesktopLayout, MonitorsAreTheWholeOutputsThePrimaryAtTheOrigin)
{
    const auto monitors = DesktopLayout({ kRight, kLeft }, 1).monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].rect, (DeviceRect { 1024, 0, 800, 600 }));
    EXPECT_EQ(monitors[0].workArea, monitors[0].rect);
    EXPECT_FALSE(monitors[0].primary);
    EXPECT_TRUE(monitors[1].primary);
    // No output at the origin: the first is primary.
    const auto moved = DesktopLayout({ { 1, 10, 0, 100, 100, 1 }, { 2, 110, 0, 100, 100, 1 } }, 1).monitors();
    EXPECT_TRUE(moved[0].primary);
    EXPECT_FALSE(moved[1].primary);
}

TEST(DesktopScale, IsTheLargestOutputsHeldToSense)
{
    EXPECT_EQ(pm::wayland::DesktopScale({}), 1);
    EXPECT_EQ(pm::wayland::DesktopScale({ kLeft, { 3, 0, 0, 10, 10, 2 } }), 2);
    EXPECT_EQ(pm::wayland::DesktopScale({ { 3, 0, 0, 10, 10, 0 } }), 1);
    EXPECT_EQ(pm::wayland::DesktopScale({ { 3, 0, 0, 10, 10, 100 } }), 8);
}

struct PlaceCase {
    const char* name;
    int scale;
    DeviceRect rect;
    Placement expected;
};

class Placing : public ::testing::TestWithParam<PlaceCase> { };

TEST_P(Placing, PicksTheOutputAndItsMargins)
{
    const PlaceCase& c = GetParam();
    const std::vector<OutputGeometry> outputs { { 38, 0, 0, 1024 / c.scale, 768 / c.scale, c.scale },
        { 41, 1024 / c.scale, 0, 800 / c.scale, 600 / c.scale, c.scale } };
    EXPECT_EQ(DesktopLayout(outputs, c.scale).place(c.rect), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, Placing,
    ::testing::Values(
        // output, margins left and top, size, and where that shows
        PlaceCase { "Inside", 1, { 200, 300, 255, 20 }, { 0, 200, 300, 255, 20, { 200, 300, 255, 20 } } },
        PlaceCase { "OnTheSecond", 1, { 1124, 280, 255, 20 }, { 1, 100, 280, 255, 20, { 1124, 280, 255, 20 } } },
        // The corner decides, however much lies on the other output.
        PlaceCase { "AcrossTheSeam", 1, { 1020, 10, 255, 20 }, { 0, 1020, 10, 255, 20, { 1020, 10, 255, 20 } } },
        // A corner off every output: the output that shows most of it, at
        // margins past its edge.
        PlaceCase { "OffTheLeftEdge", 1, { -20, 448, 255, 20 }, { 0, -20, 448, 255, 20, { -20, 448, 255, 20 } } },
        PlaceCase { "BelowTheSecond", 1, { 1124, 590, 255, 20 }, { 1, 100, 590, 255, 20, { 1124, 590, 255, 20 } } },
        // Under the second output, where no output is: the nearest.
        PlaceCase { "UnderTheSecond", 1, { 1300, 700, 100, 20 }, { 1, 276, 700, 100, 20, { 1300, 700, 100, 20 } } },
        PlaceCase { "FarOff", 1, { -30000, -30000, 10, 10 }, { 0, -30000, -30000, 10, 10, { -30000, -30000, 10, 10 } } },
        // At scale 2: whole logical units, the corner down and the size up.
        PlaceCase { "ScaleTwoEven", 2, { 200, 300, 510, 40 }, { 0, 100, 150, 255, 20, { 200, 300, 510, 40 } } },
        PlaceCase { "ScaleTwoOdd", 2, { 201, 301, 509, 39 }, { 0, 100, 150, 255, 20, { 200, 300, 510, 40 } } },
        PlaceCase { "ScaleTwoNegative", 2, { -21, 5, 10, 10 }, { 0, -11, 2, 5, 5, { -22, 4, 10, 10 } } }),
    CaseName);

TEST(Placing, OnAChosenOutputCountsFromItsCorner)
{
    const DesktopLayout layout({ kLeft, kRight }, 1);
    const Placement p = layout.placeOn(1, { 200, 300, 50, 20 });
    EXPECT_EQ(p.output, 1);
    EXPECT_EQ(p.marginLeft, -824);
    EXPECT_EQ(p.shown, (DeviceRect { 200, 300, 50, 20 }));
    EXPECT_EQ(layout.placeOn(-1, { 5, 6, 7, 8 }).output, -1);
}

TEST(Rehoming, KeepsARectangleThatStillShowsAndMovesOneThatDoesNotOntoTheNearestOutput)
{
    // The second output went; what is left is the first.
    const DesktopLayout left({ kLeft }, 1);
    // Partly on the first output: it stays.
    EXPECT_EQ(left.rehomed({ 1000, 100, 255, 20 }), (DeviceRect { 1000, 100, 255, 20 }));
    // Wholly where the second output was: moved in at the nearest edge.
    EXPECT_EQ(left.rehomed({ 1200, 100, 255, 20 }), (DeviceRect { 769, 100, 255, 20 }));
    EXPECT_EQ(left.rehomed({ 1200, 900, 255, 20 }), (DeviceRect { 769, 748, 255, 20 }));
    // Larger than the output: its top-left corner at the output's.
    EXPECT_EQ(left.rehomed({ 2000, 2000, 2000, 1000 }), (DeviceRect { 0, 0, 2000, 1000 }));
    // No output at all: left as it is.
    EXPECT_EQ(DesktopLayout({}, 1).rehomed({ 1200, 100, 255, 20 }), (DeviceRect { 1200, 100, 255, 20 }));
}

TEST(Outputs, AreFoundByTheirRegistryName)
{
    const DesktopLayout layout({ kLeft, kRight }, 1);
    EXPECT_EQ(layout.indexOf(41), 1);
    EXPECT_EQ(layout.indexOf(7), -1);
}

} // namespace
