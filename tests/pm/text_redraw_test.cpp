// A line of text drawn over the one before it (as a clock's tick draws,
// through WinGetPS) leaves what a fresh paint of the new line shows, pel for
// pel, on the screen and in the window's own pels, whether its changed
// glyphs come from kept cells, from a drawing clipped to them or from a
// drawing of the whole line: left-aligned, centred and right-aligned, on a
// filled text box or an erased rectangle, in a proportional and a fixed-pitch
// face, and for lines whose lengths stay while their glyphs' advances move.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pm/headless.h"
#include "pm/pm.h"
#include "support/case_name.h"
#include "support/platform_fixture.h"

namespace {

using zorvik_test::PrintTo;

struct RedrawCase {
    const char* name;
    ULONG flags;    // WinDrawText's
    bool overpaint; // the text box is filled (BM_OVERPAINT); else only DT_ERASERECT fills
    const char* font;
    std::vector<const char*> lines; // drawn in turn, each over the one before
};

// What the painter draws: the line of the moment, as its flags say.
const RedrawCase* current = nullptr;
std::string shown;

void DrawLine(HWND hwnd, HPS hps)
{
    RECTL rect {};
    WinQueryWindowRect(hwnd, &rect);
    GpiSetBackMix(hps, current->overpaint ? BM_OVERPAINT : BM_LEAVEALONE);
    WinDrawText(hps, static_cast<LONG>(shown.size()), shown.c_str(), &rect, CLR_DARKBLUE, CLR_PALEGRAY,
        current->flags);
}

MRESULT LineProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_PAINT)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    GpiErase(hps);
    DrawLine(hwnd, hps);
    WinEndPaint(hps);
    return nullptr;
}

class TextRedraw : public zorvik_test::PlatformFixture<::testing::TestWithParam<RedrawCase>> {
protected:
    TextRedraw()
        : PlatformFixture({ 640, 200 })
    {
    }
    void SetUp() override
    {
        PlatformFixture::SetUp();
        WinRegisterClass(hab, "Line", LineProc, 0, 0);
    }

    HWND Open(const RedrawCase& c)
    {
        current = &c;
        shown = c.lines.front();
        ULONG frameFlags = 0;
        const HWND frame
            = WinCreateStdWindow(HWND_DESKTOP, 0, &frameFlags, "Line", nullptr, 0, NULLHANDLE, 0, &client_);
        if (c.font)
            WinSetPresParam(client_, PP_FONTNAMESIZE, static_cast<ULONG>(std::strlen(c.font) + 1),
                const_cast<char*>(c.font));
        WinSetWindowPos(frame, NULLHANDLE, 20, 20, 420, 40, SWP_MOVE | SWP_SIZE | SWP_SHOW);
        Pump();
        return frame;
    }

    // A line drawn over the last, as a tick draws it.
    void Tick(const char* line)
    {
        HPS hps = WinGetPS(client_);
        // A line of another width would leave the ends of the last one, or
        // ink that reached past its box, beside it: the ground is cleaned
        // first, as a paint does.
        if (Width(hps, line) != Width(hps, shown.c_str()))
            GpiErase(hps);
        shown = line;
        DrawLine(client_, hps);
        WinReleasePS(hps);
    }

    static LONG Width(HPS hps, const char* text)
    {
        POINTL box[TXTBOX_COUNT] {};
        GpiQueryTextBox(hps, static_cast<LONG>(std::strlen(text)), text, TXTBOX_COUNT, box);
        return box[TXTBOX_BOTTOMRIGHT].x - box[TXTBOX_BOTTOMLEFT].x;
    }

    std::vector<std::uint32_t> Screen() const
    {
        const auto& s = *desktop->surface(desktop->stacking().back());
        return s.pixels;
    }

    HWND client_ = NULLHANDLE;
};

TEST_P(TextRedraw, EachLineDrawnOverTheLastIsWhatAFreshPaintShows)
{
    const RedrawCase& c = GetParam();
    const HWND frame = Open(c);
    for (std::size_t i = 1; i < c.lines.size(); ++i) {
        Tick(c.lines[i]);
        const std::vector<std::uint32_t> drawnOver = Screen();
        WinInvalidateRect(client_, nullptr, FALSE);
        Pump();
        ASSERT_TRUE(drawnOver == Screen())
            << "\"" << c.lines[i] << "\" over \"" << c.lines[i - 1] << "\" left pels a fresh paint does not show";
    }
    WinDestroyWindow(frame);
}

// The screen shows a tick's glyphs before the window's own pels take them:
// after ticks alone, what the screen loses comes back from those pels as a
// fresh paint would draw it.
TEST_P(TextRedraw, AfterTicksAloneWhatTheScreenLostComesBackAsAFreshPaint)
{
    const RedrawCase& c = GetParam();
    const HWND frame = Open(c);
    for (std::size_t i = 1; i < c.lines.size(); ++i)
        Tick(c.lines[i]);
    const auto surface = desktop->stacking().back();
    desktop->damage(surface);
    Pump();
    const std::vector<std::uint32_t> putBack = Screen();
    WinInvalidateRect(client_, nullptr, FALSE);
    Pump();
    EXPECT_TRUE(putBack == Screen()) << "the pels put back after \"" << c.lines.back() << "\" are not a fresh paint's";
    WinDestroyWindow(frame);
}

constexpr ULONG kLeft = DT_LEFT | DT_VCENTER;
constexpr ULONG kCentre = DT_CENTER | DT_VCENTER;
constexpr ULONG kRight = DT_RIGHT | DT_VCENTER;

// Seconds and minutes going by: most lines keep their layout, so their
// changed digits come from cells once the digits have been seen.
const std::vector<const char*> kTicks { "12:59:57", "12:59:58", "12:59:59", "13:00:00", "13:00:01", "13:00:02",
    "12:59:58", "13:00:00", "13:01:10", "13:11:11" };
// The same characters in another order: the same length and the same width,
// so the line stands where it stood, but glyph after glyph the advances move.
const std::vector<const char*> kReordered { "Wail 1", "liaW 1", "Wail 1", "1 Wail", "iWal 1", "Wail 1" };
// Glyphs whose ink may leave their cells, beside ones that stay in theirs.
// (Between digits: ink that reaches past the line's box would be left there
// by any drawing that does not clean the ground first.)
const std::vector<const char*> kOverhangs { "1fj 10:07", "1fj 10:08", "1Tj 10:08", "1Tj 10:09", "1y, 10:09",
    "1f, 10:10", "1Vy 10:10", "1/j 11:10", "1j/ 11:11" };

INSTANTIATE_TEST_SUITE_P(Lines, TextRedraw,
    ::testing::Values(RedrawCase { "LeftAlignedTicks", kLeft, true, nullptr, kTicks },
        RedrawCase { "CentredTicks", kCentre, true, nullptr, kTicks },
        RedrawCase { "RightAlignedTicks", kRight, true, nullptr, kTicks },
        RedrawCase { "ErasedRectangleTicks", kLeft | DT_ERASERECT, false, nullptr, kTicks },
        RedrawCase { "FixedPitchTicks", kCentre, true, "10.Courier", kTicks },
        RedrawCase { "LargeFaceTicks", kLeft, true, "24.Helv", kTicks },
        RedrawCase { "LeftAlignedReordered", kLeft, true, nullptr, kReordered },
        RedrawCase { "CentredReordered", kCentre, true, nullptr, kReordered },
        RedrawCase { "ErasedRectangleReordered", kLeft | DT_ERASERECT, false, nullptr, kReordered },
        // With the rectangle erased the ground stays whatever the text's
        // width: same-length lines of any widths keep their key.
        RedrawCase { "ErasedRectangleOtherWidths", kLeft | DT_ERASERECT, false, nullptr,
            { "1111", "WWWW", "1W1W", "W1W1", "iiii", "ilWm" } },
        // '/' reaches right out of its cell (into the next one) and 'j' left;
        // 'i', 'l', 'j' and '/' have one advance. A cell is kept only of a
        // glyph that stays in it and that no other glyph reaches into.
        RedrawCase { "KeptCellsHoldTheirGlyphAlone", kLeft, true, nullptr,
            { "1/i1 2", "1ll1 2", "1li1 2", "1ij1 2", "1lj1 2", "1ll1 2", "1lj1 2", "1il1 2", "1li1 2", "1ii1 2",
                "1ji1 2", "1jj1 2", "1ij1 2" } },
        RedrawCase { "LeftAlignedOverhangs", kLeft, true, nullptr, kOverhangs },
        RedrawCase { "CentredOverhangs", kCentre, true, nullptr, kOverhangs }),
    zorvik_test::CaseName);

} // namespace
