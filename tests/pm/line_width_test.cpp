// The width of the platform's lines on displays of any resolution, without
// the clock program: the system's border values, a bordered frame's border
// as WinCalcFrameRect counts it and as the frame paints it, and a control's
// frame, all one line of whole pels: the fonts' scale rounded to the
// nearest, halves up.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "pm/headless.h"
#include "pm/pm.h"
#include "support/case_name.h"
#include "support/platform_fixture.h"

namespace {

using zorvik_test::PrintTo;

struct Resolution {
    const char* name;
    double dpi;
    LONG line;
};

class LineWidth : public zorvik_test::PlatformFixture<::testing::TestWithParam<Resolution>> {
protected:
    LineWidth()
        : PlatformFixture({ 800, 600 }, GetParam().dpi)
    {
    }
    // The pels of a row of the screen from x, count of them.
    std::vector<std::uint32_t> Row(int x, int y, int count) const
    {
        std::vector<std::uint32_t> out;
        for (int i = 0; i < count; ++i)
            out.push_back(desktop->pixelAt(x + i, y));
        return out;
    }
};

MRESULT BlankProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL r {};
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinFillRect(hps, &r, CLR_WHITE);
        WinEndPaint(hps);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

constexpr std::uint32_t kDarkGray = 0xFF808080;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

TEST_P(LineWidth, IsTheSystemsBorderAndABorderedFramesBorder)
{
    const LONG l = GetParam().line;
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER), l);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER), l);

    WinRegisterClass(hab, "Blank", BlankProc, 0, 0);
    ULONG flags = FCF_BORDER;
    HWND client = NULLHANDLE;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Blank", nullptr, 0, NULLHANDLE, 0, &client);
    RECTL r { 100, 100, 200, 140 };
    WinCalcFrameRect(frame, &r, FALSE);
    EXPECT_EQ(r.xLeft, 100 - l);
    EXPECT_EQ(r.yBottom, 100 - l);
    EXPECT_EQ(r.xRight, 200 + l);
    EXPECT_EQ(r.yTop, 140 + l);
    WinSetWindowPos(frame, NULLHANDLE, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom,
        SWP_MOVE | SWP_SIZE | SWP_SHOW);
    Pump();
    // Across the frame's middle, from its left edge: the border, then the
    // client's white.
    const int y = 600 - 1 - 120;
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(l), kDarkGray);
    expected.push_back(kWhite);
    EXPECT_EQ(Row(r.xLeft, y, l + 1), expected);
    std::vector<std::uint32_t> right { kWhite };
    right.insert(right.end(), static_cast<std::size_t>(l), kDarkGray);
    EXPECT_EQ(Row(r.xRight - l - 1, y, l + 1), right);
}

TEST_P(LineWidth, IsAStaticFramesOutline)
{
    const LONG l = GetParam().line;
    ULONG flags = 0;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, nullptr, 0, NULLHANDLE, 0, nullptr);
    WinSetWindowPos(frame, NULLHANDLE, 100, 100, 100, 40, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    WinCreateWindow(frame, WC_STATIC, "", WS_VISIBLE | SS_FGNDFRAME, 10, 10, 50, 20, frame, HWND_TOP, 1, nullptr,
        nullptr);
    Pump();
    // The static's left edge is 110 across; its middle row 120 up.
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(l), kBlack);
    expected.push_back(0xFFCCCCCC); // the dialog's face inside it
    EXPECT_EQ(Row(110, 600 - 1 - 120, l + 1), expected);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, LineWidth,
    ::testing::Values(Resolution { "At72Dpi", 72, 1 }, Resolution { "At96Dpi", 96, 1 },
        Resolution { "At120Dpi", 120, 1 }, Resolution { "At143Dpi", 143, 1 },
        // A scale of a half and a half rounds up; one a hair short of it (a
        // resolution worked out from a screen's millimetres) counts as it.
        Resolution { "At143_6Dpi", 143.6, 2 }, Resolution { "At144Dpi", 144, 2 },
        Resolution { "At168Dpi", 168, 2 }, Resolution { "At191_6Dpi", 191.6, 2 }, Resolution { "At192Dpi", 192, 2 },
        Resolution { "At239Dpi", 239, 2 }, Resolution { "At240Dpi", 240, 3 }, Resolution { "At288Dpi", 288, 3 },
        Resolution { "At335Dpi", 335, 3 }, Resolution { "At336Dpi", 336, 4 },
        Resolution { "AtNoNumber", std::numeric_limits<double>::quiet_NaN(), 1 }),
    zorvik_test::CaseName);

} // namespace
