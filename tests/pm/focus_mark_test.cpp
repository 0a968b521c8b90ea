// Where a focus mark stands and how its label gives way to it, as numbers:
// the look's place where the room allows it, the mark standing back from
// ink too near it, the label moving off a short side, the dots narrowing
// where both sides are short; and how far a press moves the label.
#include <gtest/gtest.h>

#include <ostream>

#include "pm/controls/focus_mark.h"
#include "support/case_name.h"

namespace {

using zorvik_test::PrintTo;

struct Layout {
    const char* name;
    LONG line;
    pm::MarkRoom across, down; // low, high, inkLow, inkHigh, from, to
    pm::FocusMark expected;    // left, top, right, bottom, dot, labelDx, labelDy
};

class FocusMarkLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(FocusMarkLayout, SharesTheRoomOutAsTheLookAsks)
{
    const Layout& c = GetParam();
    const pm::FocusMark m = pm::LayFocusMark(c.across, c.down, c.line);
    const pm::FocusMark& e = c.expected;
    EXPECT_EQ(m.left, e.left);
    EXPECT_EQ(m.top, e.top);
    EXPECT_EQ(m.right, e.right);
    EXPECT_EQ(m.bottom, e.bottom);
    EXPECT_EQ(m.dot, e.dot);
    EXPECT_EQ(m.labelDx, e.labelDx);
    EXPECT_EQ(m.labelDy, e.labelDy);
}

INSTANTIATE_TEST_SUITE_P(Rooms, FocusMarkLayout,
    ::testing::Values(
        // One-pel lines: the look's place, right above the capitals.
        Layout { "OnePelLinesKeepTheLook", 1, { 3, 73, 20, 60, 4, 72 }, { 3, 22, 5, 17, 4, 21 },
            { 4, 4, 72, 21, 1, 0, 0 } },
        Layout { "ARoomyControlHasDotsALineWide", 2, { 7, 109, 40, 70, 8, 108 }, { 7, 60, 20, 40, 8, 59 },
            { 8, 8, 108, 59, 2, 0, 0 } },
        // Two pels of ground above the ink, seven below it: the label moves
        // down by two.
        Layout { "TheLabelMovesOffAShortSide", 2, { 7, 109, 40, 70, 8, 108 }, { 7, 30, 8, 23, 8, 29 },
            { 8, 7, 108, 29, 2, 0, 2 } },
        // Two pels below the ink, where the dots and their gap need three.
        Layout { "TheLabelMovesOffAShortFarSide", 2, { 7, 109, 40, 70, 8, 108 }, { 7, 30, 13, 28, 8, 29 },
            { 8, 8, 108, 30, 2, 0, -1 } },
        // Four pels to share above and below the ink: dots of one pel.
        Layout { "TheDotsNarrowWhereBothSidesAreShort", 2, { 7, 109, 40, 70, 8, 108 }, { 7, 30, 8, 27, 8, 29 },
            { 8, 7, 108, 30, 1, 0, 1 } },
        Layout { "TheMarkStandsBackFromInkTooNearIt", 2, { 1, 100, 10, 50, 9, 60 }, { 0, 30, 5, 20, 3, 26 },
            { 7, 2, 60, 26, 2, 0, 0 } },
        Layout { "NoInkNoGivingWay", 2, { 7, 50, 0, 0, 8, 49 }, { 7, 30, 0, 0, 8, 29 }, { 8, 8, 49, 29, 2, 0, 0 } },
        // Ink past the room's ends: the mark stays in the room.
        Layout { "ALabelWiderThanItsRoom", 2, { 7, 50, 0, 60, 8, 49 }, { 7, 60, 20, 40, 8, 59 },
            { 7, 8, 50, 59, 1, 0, 0 } },
        Layout { "ALineOfNothingIsAPel", 0, { 3, 73, 20, 60, 4, 72 }, { 3, 22, 5, 17, 4, 21 },
            { 4, 4, 72, 21, 1, 0, 0 } }),
    zorvik_test::CaseName);

} // namespace

namespace {

struct Press {
    const char* name;
    LONG line;
    pm::FocusMark mark;
    LONG inkRight, inkBottom; // as the label was placed
    LONG expected;
};

class PressShift : public ::testing::TestWithParam<Press> {};

TEST_P(PressShift, MovesTheLabelNoNearerTheMarkThanTheLeastGap)
{
    const Press& c = GetParam();
    EXPECT_EQ(pm::PressShift(c.mark, c.inkRight, c.inkBottom, c.line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rooms, PressShift,
    ::testing::Values(Press { "OnePelLinesMoveAPel", 1, { 4, 4, 72, 21, 1, 0, 0 }, 60, 17, 1 },
        Press { "ALineWhereThereIsRoom", 2, { 8, 8, 108, 59, 2, 0, 0 }, 70, 40, 2 },
        // The mark's bottom edge starts at 27; with the gap, the ink may end
        // at 26, and the label already moved two down.
        Press { "LessWhereTheMarkIsNear", 2, { 8, 7, 108, 29, 2, 0, 2 }, 70, 23, 1 },
        Press { "NotAtAllWhereItTouches", 2, { 8, 7, 108, 30, 1, 0, 1 }, 70, 27, 0 },
        Press { "TheNearerSideCounts", 3, { 9, 9, 50, 90, 3, 0, 0 }, 46, 40, 0 },
        Press { "InkPastTheMarkMovesNothing", 2, { 7, 8, 50, 59, 1, 0, 0 }, 60, 40, 0 }),
    zorvik_test::CaseName);

} // namespace
