// Painting a window and its children: a window that does not clip its
// children paints over them, so they paint again after it; one that clips
// them leaves their pixels alone.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "pm/headless.h"
#include "pm/pm.h"
#include "support/platform_fixture.h"

namespace {

using pm::headless::HeadlessBackend;

// Checks which windows repaint, and which pixels survive, when a parent alone is invalidated. Two
// maps link the window procedure to the test: the test puts a window's colour in one, and the
// procedure fills with it and counts the paint in the other. Handles are the keys of both, so they
// are emptied before each case.
std::map<HWND, LONG> colourOf;
std::map<HWND, int> paints;

MRESULT PainterProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_PAINT)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    ++paints[hwnd];
    RECTL r {};
    // The fill takes the whole window, not just the part to be updated, so only the clipping of
    // the presentation space can keep a child's pixels.
    WinQueryWindowRect(hwnd, &r);
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    WinFillRect(hps, &r, colourOf[hwnd]);
    WinEndPaint(hps);
    return nullptr;
}

struct PaintCase {
    const char* name;
    ULONG clientStyle;
    int childPaintsAfterParent;
};

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

class Paint : public zorvik_test::PlatformFixture<::testing::TestWithParam<PaintCase>> {
protected:
    Paint()
        : PlatformFixture({ 400, 300 })
    {
    }
    void SetUp() override
    {
        PlatformFixture::SetUp();
        WinRegisterClass(hab, "Painter", PainterProc, 0, 0);
        colourOf.clear();
        paints.clear();
    }
    // Dispatches until nothing is left to paint.
    void PaintAll() { Pump(); }
};

TEST_P(Paint, AParentInvalidatedAloneNeverHidesItsChild)
{
    const PaintCase c = GetParam();
    ULONG flags = 0;
    HWND client = NULLHANDLE;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Painter", nullptr, c.clientStyle, NULLHANDLE, 0,
        &client);
    WinSetWindowPos(frame, NULLHANDLE, 0, 0, 200, 100, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    const HWND child = WinCreateWindow(client, "Painter", "", WS_VISIBLE, 50, 20, 40, 30, client, HWND_TOP, 1,
        nullptr, nullptr);
    // The handles exist only from here on, and the colours must be in place before the pump: a
    // missing entry would read as 0.
    colourOf[client] = CLR_BLUE;
    colourOf[child] = CLR_RED;
    PaintAll();
    // The screen is 300 high: the child's middle, (70, 35) bottom-up.
    ASSERT_EQ(desktop->pixelAt(70, 300 - 1 - 35), 0xFFFF0000u);
    // (10, 10) lies in the client left of and below the child, which starts at (50, 20).
    ASSERT_EQ(desktop->pixelAt(10, 300 - 1 - 10), 0xFF0000FFu);

    // Drops the counts of the first painting, so that those below belong to the invalidation
    // alone.
    paints.clear();
    WinInvalidateRect(client, nullptr, FALSE);
    PaintAll();
    EXPECT_EQ(paints[client], 1);
    EXPECT_EQ(paints[child], c.childPaintsAfterParent);
    EXPECT_EQ(desktop->pixelAt(70, 300 - 1 - 35), 0xFFFF0000u) << "the child is hidden";
    EXPECT_EQ(desktop->pixelAt(10, 300 - 1 - 10), 0xFF0000FFu);
}

INSTANTIATE_TEST_SUITE_P(Styles, Paint,
    ::testing::Values(PaintCase { "PaintsOverItsChildren", 0, 1 },
        PaintCase { "ClipsItsChildren", WS_CLIPCHILDREN, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
