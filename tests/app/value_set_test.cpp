// The Colours dialog's value sets worked from the keyboard: the keys that jump
// to the ends of a row, of a column and of the grid, each pick notifying as
// the arrows do, and the focus mark that tells the two sets apart.
#include <gtest/gtest.h>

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

// The colour of each cell of the palette, 2 x 8, row 1 first.
constexpr LONG kPalette[2][8] = {
    { CLR_BLUE, CLR_RED, CLR_PINK, CLR_GREEN, CLR_CYAN, CLR_YELLOW, CLR_PALEGRAY, CLR_WHITE },
    { CLR_DARKBLUE, CLR_DARKRED, CLR_DARKPINK, CLR_DARKGREEN, CLR_DARKCYAN, CLR_BROWN, CLR_DARKGRAY, CLR_BLACK },
};
LONG ColourAt(Cell c) { return kPalette[c.row - 1][c.column - 1]; }

Step FocusOn(ULONG set)
{
    return Do([set](HeadlessBackend&) { WinSetFocus(HWND_DESKTOP, Control(set)); });
}

bool IsSelect(const pm::TraceRecord& r)
{
    return r.kind == pm::TraceRecord::Kind::Sent && r.msg == WM_CONTROL && SHORT2FROMMP(r.mp1) == VN_SELECT;
}

class ValueSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        const POINTL position { 300, 300 };
        app.store("POSITION", &position, 8);
    }
    // The Colours dialog, opened with the text colour in this cell.
    std::vector<Step> OpenColorsAt(Cell start, std::vector<Step> then)
    {
        const LONG fg = ColourAt(start);
        app.store("FOREGROUND", &fg, 4);
        return std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS) } + then;
    }
    HeadlessApp app;
};

struct KeyCase {
    const char* name;
    Cell from;
    USHORT vk;
    USHORT modifiers;
    Cell to; // equal to `from`: the key picks nothing
};

class Keys : public ValueSet, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(Keys, MoveTheSelectionAndNotifyOnlyWhenItMoves)
{
    const KeyCase c = GetParam();
    app.trace(true);
    std::size_t before = 0;
    std::vector<pm::TraceRecord> notified;
    Cell selected {};
    LONG foreground = 0;
    bool stillFocused = false;
    ASSERT_EQ(app.run(OpenColorsAt(c.from,
                  { FocusOn(IDC_FG_SET), Do([&](HeadlessBackend&) { before = app.traceRecords().size(); }),
                      Key(c.vk, c.modifiers), Do([&](HeadlessBackend&) {
                          notified = Select(Records(app.traceRecords()).subspan(before), IsSelect);
                          selected = Selected(IDC_FG_SET);
                          foreground = ClockSettings.foregroundColor;
                          stillFocused = WinQueryFocus(HWND_DESKTOP) == Control(IDC_FG_SET);
                      }) })),
        0);
    EXPECT_EQ(selected, c.to);
    EXPECT_TRUE(stillFocused) << "the dialog must not take the value set's keys";
    // The live preview follows the pick: the text colour is the new cell's.
    EXPECT_EQ(foreground, ColourAt(c.to));
    if (c.to == c.from) {
        EXPECT_TRUE(notified.empty()) << "a key that does not move the selection picks nothing";
    } else {
        const TraceLine once[] = {
            { SENT, nullptr, WM_CONTROL, WITH_MP1 | WITH_MP2, MPFROM2SHORT(IDC_FG_SET, VN_SELECT),
                MPFROM2SHORT(c.to.row, c.to.column) },
        };
        EXPECT_TRUE(MatchesSequence(notified, once));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Keys,
    ::testing::Values(
        // Home and End: the ends of the selection's row.
        KeyCase { "HomeToTheRowsStart", { 1, 4 }, VK_HOME, 0, { 1, 1 } },
        KeyCase { "HomeOnTheSecondRow", { 2, 6 }, VK_HOME, 0, { 2, 1 } },
        KeyCase { "HomeAtTheStart", { 2, 1 }, VK_HOME, 0, { 2, 1 } },
        KeyCase { "EndToTheRowsEnd", { 2, 3 }, VK_END, 0, { 2, 8 } },
        KeyCase { "EndAtTheEnd", { 1, 8 }, VK_END, 0, { 1, 8 } },
        // Page Up and Page Down: the top and the bottom of its column.
        KeyCase { "PageUpToTheTop", { 2, 5 }, VK_PAGEUP, 0, { 1, 5 } },
        KeyCase { "PageUpAtTheTop", { 1, 5 }, VK_PAGEUP, 0, { 1, 5 } },
        KeyCase { "PageDownToTheBottom", { 1, 2 }, VK_PAGEDOWN, 0, { 2, 2 } },
        KeyCase { "PageDownAtTheBottom", { 2, 7 }, VK_PAGEDOWN, 0, { 2, 7 } },
        // Ctrl+Home and Ctrl+End: the first and the last item of the grid.
        KeyCase { "CtrlHomeToTheFirst", { 2, 6 }, VK_HOME, KC_CTRL, { 1, 1 } },
        KeyCase { "CtrlHomeAtTheFirst", { 1, 1 }, VK_HOME, KC_CTRL, { 1, 1 } },
        KeyCase { "CtrlEndToTheLast", { 1, 2 }, VK_END, KC_CTRL, { 2, 8 } },
        KeyCase { "CtrlEndAtTheLast", { 2, 8 }, VK_END, KC_CTRL, { 2, 8 } }),
    CaseName);

// What a focus mark looks like around a cell of a set: the cell's outermost
// ring of pels, and the ring inside it that keeps the mark apart from the
// selection's black rim.
struct Rings {
    int markPels = 0; // black pels on the outermost ring
    int gapPels = 0;  // pels of the next ring that are not the dialog's face
};

Rings RingsAround(HeadlessBackend& d, ULONG set, Cell c)
{
    const HWND control = Control(set);
    RECTL r {};
    WinQueryWindowRect(control, &r);
    // The cell's box, as the set divides its width and height.
    const LONG x0 = r.xRight * (c.column - 1) / 8, x1 = r.xRight * c.column / 8;
    const LONG y0 = r.yTop * (c.row - 1) / 2, y1 = r.yTop * c.row / 2;
    Rings rings;
    auto ring = [&](LONG inset, auto&& each) {
        for (LONG y = y0 + inset; y < y1 - inset; ++y)
            for (LONG x = x0 + inset; x < x1 - inset; ++x)
                if (y == y0 + inset || y == y1 - inset - 1 || x == x0 + inset || x == x1 - inset - 1) {
                    const auto at = ScreenPoint(control, x, y);
                    each(d.pixelAt(at.x, at.y));
                }
    };
    ring(0, [&](std::uint32_t p) { rings.markPels += p == 0xFF000000u; });
    ring(1, [&](std::uint32_t p) { rings.gapPels += p != 0xFFCCCCCCu; });
    return rings;
}

TEST_F(ValueSet, TheFocusMarkShowsOnTheFocusedSetOnlyAndFollowsTheFocus)
{
    struct Look {
        std::string when;
        Rings fg, bg;
    };
    std::vector<Look> looks;
    const std::string shot = ::testing::TempDir() + "zorvik-value-set-focus.png";
    bool written = false;
    auto look = [&](std::string when) {
        return Do([&looks, when](HeadlessBackend& d) {
            looks.push_back({ when, RingsAround(d, IDC_FG_SET, Selected(IDC_FG_SET)),
                RingsAround(d, IDC_BG_SET, Selected(IDC_BG_SET)) });
        });
    };
    const LONG bg = CLR_YELLOW;
    app.store("BACKGROUND", &bg, 4);
    ASSERT_EQ(app.run(OpenColorsAt({ 1, 2 },
                  { look("on opening, Save focused"), FocusOn(IDC_FG_SET), look("text colours focused"),
                      Do([&](HeadlessBackend& d) { written = d.writePng(shot); }), Key(VK_TAB),
                      look("Tab: background colours focused"), Key(VK_BACKTAB),
                      look("Backtab: text colours again"), Key(VK_END), look("End moves the mark along") })),
        0);
    ASSERT_EQ(looks.size(), 5u);
    // Which set carries the mark at each look.
    const bool fgMarked[] = { false, true, false, true, true };
    const bool bgMarked[] = { false, false, true, false, false };
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const Look& l = looks[i];
        EXPECT_EQ(l.fg.markPels > 0, fgMarked[i]) << l.when << ": text colours, " << l.fg.markPels << " mark pels";
        EXPECT_EQ(l.bg.markPels > 0, bgMarked[i]) << l.when << ": background colours, " << l.bg.markPels
                                                   << " mark pels";
        // Drawn against the black rim the mark would only thicken it.
        EXPECT_EQ(l.fg.gapPels, 0) << l.when << ": text colours";
        EXPECT_EQ(l.bg.gapPels, 0) << l.when << ": background colours";
    }
    EXPECT_TRUE(written) << shot;
}

} // namespace
} // namespace zorvik_test
