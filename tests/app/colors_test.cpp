// The Colours dialog and its value sets on the headless desktop: picking,
// cancelling, saving, and the border switch that restarts the clock.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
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
#include "support/trace.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

// The row goes in the low half and the column in the high half, the form in which VM_QUERYITEM
// takes a cell and VN_SELECT reports one.
MPARAM Packed(Cell c) { return MPFROM2SHORT(c.row, c.column); }

// The centre of a cell of a 2 x 8 value set, on the screen.
pm::DevicePoint CellCentre(HWND set, Cell c)
{
    RECTL r {};
    WinQueryWindowRect(set, &r);
    // Half a cell is the unit, so odd multiples fall on centres: in a set 160 wide, column 6
    // covers 100 to 120 and 11 * 160 / 16 gives 110. Multiplying before dividing keeps the integer
    // rounding below one pel.
    return ScreenPoint(set, (2 * c.column - 1) * r.xRight / 16, (2 * c.row - 1) * r.yTop / 4);
}

Step Pick(ULONG set, Cell c)
{
    // The control is looked up when the step runs, since the dialog does not exist yet while the
    // list of steps is built. The id and the cell are captured by value because the step outlives
    // this call.
    return [set, c](HeadlessBackend& d) {
        const HWND control = Control(set);
        ASSERT_NE(control, NULLHANDLE) << "no value set " << set << " in the active dialog";
        d.click(1, CellCentre(control, c));
    };
}

// The steps from the clock to the open Colours dialog.
std::vector<Step> OpenColors(std::vector<Step> then = {})
{
    std::vector<Step> steps { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS) };
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}


// ARGB of the palette's colours as the screen shows them.
std::uint32_t Argb(LONG colour)
{
    switch (colour) {
    case CLR_BLUE: return 0xFF0000FF;
    case CLR_RED: return 0xFFFF0000;
    case CLR_PINK: return 0xFFFF00FF;
    case CLR_GREEN: return 0xFF00FF00;
    case CLR_CYAN: return 0xFF00FFFF;
    case CLR_YELLOW: return 0xFFFFFF00;
    case CLR_PALEGRAY: return 0xFFCCCCCC;
    case CLR_WHITE: return 0xFFFFFFFF;
    case CLR_DARKBLUE: return 0xFF000080;
    case CLR_DARKRED: return 0xFF800000;
    case CLR_DARKPINK: return 0xFF800080;
    case CLR_DARKGREEN: return 0xFF008000;
    case CLR_DARKCYAN: return 0xFF008080;
    case CLR_BROWN: return 0xFF808000;
    case CLR_DARKGRAY: return 0xFF808080;
    case CLR_BLACK: return 0xFF000000;
    // No opaque pixel equals 0, so a colour outside the palette matches nothing in ClockPixels
    // instead of passing for black.
    default: return 0;
    }
}

// How many of the clock frame's pixels have this colour.
int ClockPixels(HeadlessApp& app, LONG colour)
{
    const auto id = app.frameSurface();
    // -1 keeps a missing surface apart from a real count of zero, so a check for "no yellow yet"
    // cannot pass by accident.
    if (!id)
        return -1;
    int n = 0;
    for (auto p : app.desktop().surface(*id)->pixels)
        n += (p | 0xFF000000) == Argb(colour);
    return n;
}

int Writes(const HeadlessApp& app) { return Count(app.traceRecords(), IsCall("PrfWriteProfileData")); }

LONG StoredLong(const HeadlessApp& app, const char* key)
{
    const auto bytes = app.stored(key);
    // This marker comes back for a missing key and for a value that is not four bytes long, so
    // either one fails the caller's comparison with a colour or a flag.
    LONG v = 0x7EADBEEF;
    if (bytes && bytes->size() == 4)
        std::memcpy(&v, bytes->data(), 4);
    return v;
}

struct Palette {
    LONG colour;
    Cell cell;
};

constexpr Palette kPalette[] = {
    { CLR_BLUE, { 1, 1 } }, { CLR_RED, { 1, 2 } }, { CLR_PINK, { 1, 3 } }, { CLR_GREEN, { 1, 4 } },
    { CLR_CYAN, { 1, 5 } }, { CLR_YELLOW, { 1, 6 } }, { CLR_PALEGRAY, { 1, 7 } }, { CLR_WHITE, { 1, 8 } },
    { CLR_DARKBLUE, { 2, 1 } }, { CLR_DARKRED, { 2, 2 } }, { CLR_DARKPINK, { 2, 3 } }, { CLR_DARKGREEN, { 2, 4 } },
    { CLR_DARKCYAN, { 2, 5 } }, { CLR_BROWN, { 2, 6 } }, { CLR_DARKGRAY, { 2, 7 } }, { CLR_BLACK, { 2, 8 } },
};

TEST(ColorToCell, EveryPaletteColourHasItsCellAndAnythingElseIsDarkGray)
{
    for (const auto& p : kPalette)
        EXPECT_EQ(CellOf(ColorToCell(p.colour)), p.cell) << "colour " << p.colour;
    // 16 and -4 lie just outside the colour indices, and the low 16 bits of 0x10001 are those of
    // CLR_BLUE, so a lookup that cut the number to a short would give (1, 1).
    for (LONG other : { CLR_BACKGROUND, CLR_NEUTRAL, CLR_DEFAULT, LONG { 16 }, LONG { -4 }, LONG { 0x10001 },
             LONG { INT32_MAX }, LONG { INT32_MIN } })
        EXPECT_EQ(CellOf(ColorToCell(other)), (Cell { 2, 7 })) << "colour " << other;
}

class Colors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a stored position the frame's lower-left corner stays put when the border changes;
        // the fallback placement would move by the border's width, and Border compares those
        // corners.
        const POINTL position { 300, 300 };
        app.store("POSITION", &position, 8);
    }
    // Has to come before app.run for the clock to start with these colours. LoadSettings passes
    // over a shorter value, hence all four bytes.
    void StoreColours(LONG fg, LONG bg)
    {
        app.store("FOREGROUND", &fg, 4);
        app.store("BACKGROUND", &bg, 4);
    }
    HeadlessApp app;
};

TEST_F(Colors, OpensWithThePaletteTheCurrentCellsAndSaveFocused)
{
    StoreColours(CLR_RED, CLR_YELLOW);
    // What the step sees is kept in locals and judged after the run. The dialog and its controls
    // are gone by then, so handles, selections and pixels have to be collected inside the step.
    std::vector<std::string> open;
    std::vector<std::pair<Cell, LONG>> wrongItems;
    Cell fg {}, bg {};
    HWND focus = NULLHANDLE, save = NULLHANDLE;
    std::vector<std::string> wrongPixels;
    bool markedSelected = false, markedOther = false;
    const std::string shot = ::testing::TempDir() + "zorvik-colors.png";
    bool written = false;
    ASSERT_EQ(app.run(OpenColors({ Wait(10), Do([&](HeadlessBackend& d) {
        open = OpenDialogs(d);
        for (const auto& p : kPalette)
            for (ULONG set : { IDC_FG_SET, IDC_BG_SET }) {
                const auto item
                    = static_cast<LONG>(LONGFROMMR(WinSendMsg(Control(set), VM_QUERYITEM, Packed(p.cell), 0)));
                if (item != p.colour)
                    wrongItems.emplace_back(p.cell, item);
                // What the user sees in the middle of each cell.
                const auto at = CellCentre(Control(set), p.cell);
                // This covers the selected cells too, so their mark has to leave the centre in the
                // cell's own colour.
                if (d.pixelAt(at.x, at.y) != Argb(p.colour))
                    wrongPixels.push_back(std::to_string(set) + " " + std::to_string(p.colour));
            }
        fg = Selected(IDC_FG_SET);
        bg = Selected(IDC_BG_SET);
        focus = WinQueryFocus(HWND_DESKTOP);
        save = Control(IDC_SAVE);
        // The selected cell carries a black and white mark; a cell of the
        // same set that is not selected has neither colour in it.
        auto hasMark = [&](Cell c) {
            RECTL r {};
            WinQueryWindowRect(Control(IDC_FG_SET), &r);
            bool black = false, white = false;
            // Scans the whole cell, not just its centre: with a set 160 by 40, cell (1, 2) is x 20
            // to 39 and y 0 to 19.
            for (LONG y = (c.row - 1) * r.yTop / 2; y < c.row * r.yTop / 2; ++y)
                for (LONG x = (c.column - 1) * r.xRight / 8; x < c.column * r.xRight / 8; ++x) {
                    const auto at = ScreenPoint(Control(IDC_FG_SET), x, y);
                    black |= d.pixelAt(at.x, at.y) == Argb(CLR_BLACK);
                    white |= d.pixelAt(at.x, at.y) == Argb(CLR_WHITE);
                }
            return black && white;
        };
        markedSelected = hasMark({ 1, 2 });
        markedOther = hasMark({ 1, 1 });
        written = d.writePng(shot);
    }) })),
        0);
    EXPECT_EQ(open, std::vector<std::string> { "Colors" }) << "the menu is gone, the Colours dialog is up";
    EXPECT_TRUE(wrongItems.empty());
    // front() is evaluated only when the check fails, so it does not touch an empty vector.
    EXPECT_TRUE(wrongPixels.empty()) << wrongPixels.front();
    EXPECT_EQ(fg, (Cell { 1, 2 }));
    EXPECT_EQ(bg, (Cell { 1, 6 }));
    EXPECT_TRUE(markedSelected);
    EXPECT_FALSE(markedOther);
    EXPECT_EQ(focus, save);
    EXPECT_TRUE(written) << shot;
}

struct Opening {
    const char* name;
    std::optional<ULONG> border; // as stored; none: not in the profile
    bool checked;
};

// Colors already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class CheckMark : public Colors, public ::testing::WithParamInterface<Opening> { };

TEST_P(CheckMark, OnOpeningMatchesTheBorderFlag)
{
    const Opening c = GetParam();
    if (c.border)
        app.store("PUTINBORDER", &*c.border, 4);
    ULONG checked = 2;
    ASSERT_EQ(app.run(OpenColors({ Do([&](HeadlessBackend&) {
        checked = LONGFROMMR(WinSendMsg(Control(IDC_THIN_BORDER), BM_QUERYCHECK, 0, 0));
    }) })),
        0);
    EXPECT_EQ(checked, c.checked ? 1u : 0u);
}

// The value 2 tells a test for non-zero from a test for 1: the box must still report 1, not the
// stored number.
INSTANTIATE_TEST_SUITE_P(Profile, CheckMark,
    ::testing::Values(Opening { "NotStored", std::nullopt, false }, Opening { "Zero", 0u, false },
        Opening { "One", 1u, true }, Opening { "OtherNonZero", 2u, true }), CaseName);

// The settings go from (neutral, white) through an unchanged opening to (dark gray, yellow),
// although only a background cell was picked. The shown cell and the stored colour differ until
// that first pick.
TEST_F(Colors, AColourOutsideThePaletteShowsDarkGrayAndAnyPickTakesIt)
{
    StoreColours(CLR_NEUTRAL, CLR_WHITE);
    Cell shown {};
    LONG onOpening = 0, afterBackgroundPick = 0, background = 0;
    ASSERT_EQ(app.run(OpenColors({
                  Do([&](HeadlessBackend&) {
                      shown = Selected(IDC_FG_SET);
                      onOpening = ClockSettings.foregroundColor;
                  }),
                  Pick(IDC_BG_SET, { 1, 6 }),
                  Do([&](HeadlessBackend&) {
                      afterBackgroundPick = ClockSettings.foregroundColor;
                      background = ClockSettings.backgroundColor;
                  }),
              })),
        0);
    EXPECT_EQ(shown, (Cell { 2, 7 }));
    EXPECT_EQ(onOpening, CLR_NEUTRAL) << "opening the dialog is no pick";
    // Every pick stores both selections: the text takes the dark gray that
    // its set shows.
    EXPECT_EQ(background, CLR_YELLOW);
    EXPECT_EQ(afterBackgroundPick, CLR_DARKGRAY);
}

// The first count comes before a tick has redrawn the clock, the second after a wait of 1000 ms,
// which is long enough to take in the next tick.
TEST_F(Colors, APickShowsOnTheClockAtTheNextTickWhileTheDialogStaysOpen)
{
    int yellowBefore = -1, redBefore = -1, yellowAfter = -1, redAfter = -1;
    std::vector<std::string> open;
    ASSERT_EQ(app.run(OpenColors({
                  Pick(IDC_BG_SET, { 1, 6 }),
                  Pick(IDC_FG_SET, { 1, 2 }),
                  Do([&](HeadlessBackend&) {
                      yellowBefore = ClockPixels(app, CLR_YELLOW);
                      redBefore = ClockPixels(app, CLR_RED);
                  }),
                  Wait(1000),
                  Do([&](HeadlessBackend& d) {
                      yellowAfter = ClockPixels(app, CLR_YELLOW);
                      redAfter = ClockPixels(app, CLR_RED);
                      open = OpenDialogs(d);
                  }),
              })),
        0);
    EXPECT_EQ(yellowBefore, 0) << "the dialog does not redraw the clock itself";
    EXPECT_EQ(redBefore, 0);
    EXPECT_GT(yellowAfter, 100);
    EXPECT_GT(redAfter, 0);
    EXPECT_EQ(open, std::vector<std::string> { "Colors" });
}

struct CancelCase {
    const char* name;
    Step cancel;
};

class Cancel : public Colors, public ::testing::WithParamInterface<CancelCase> { };

// The first dialog saves blue on white, which becomes the state to return to. The second changes
// both colours, the text twice, so a cancel that undid only the last pick would leave green (1, 4)
// instead of blue.
TEST_P(Cancel, RestoresTheColoursOfTheMomentColorsWasPressed)
{
    app.trace(true);
    int writesBeforeClose = -1;
    std::vector<std::string> after;
    std::vector<Step> steps = OpenColors({ Pick(IDC_FG_SET, { 1, 1 }), Click(IDC_SAVE) });
    // Opened again with blue text: every pick now is undone by the cancel.
    for (Step s : OpenColors({ Pick(IDC_FG_SET, { 1, 4 }), Pick(IDC_BG_SET, { 2, 2 }), Pick(IDC_FG_SET, { 1, 5 }),
             GetParam().cancel, Wait(10), Do([&](HeadlessBackend& d) {
                 after = OpenDialogs(d);
                 // Counted inside the run, so writes made while the clock shuts down are left out.
                 writesBeforeClose = Writes(app);
             }) }))
        steps.push_back(s);
    ASSERT_EQ(app.run(steps), 0);
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(ClockSettings.foregroundColor, CLR_BLUE);
    EXPECT_EQ(ClockSettings.backgroundColor, CLR_WHITE);
    EXPECT_EQ(writesBeforeClose, 5) << "only the first dialog's Save wrote the profile";
}

INSTANTIATE_TEST_SUITE_P(Ways, Cancel,
    ::testing::Values(CancelCase { "Button", Click(DID_CANCEL) }, CancelCase { "Escape", Key(VK_ESC) },
        CancelCase { "Mnemonic", [](HeadlessBackend& d) { d.key(0, "c"); } }), CaseName);

// Picks, DID_OK and Save follow one another in one dialog, and the list of writes is taken after
// all three. Its exact match with the five keys therefore also shows that neither the picks nor
// DID_OK wrote anything.
TEST_F(Colors, SaveWritesAllFiveKeysAndClosesAndOtherCommandsChangeNothing)
{
    app.trace(true);
    std::vector<std::string> afterOk, afterSave;
    std::vector<std::string> written;
    LONG fg = 0, bg = 0;
    std::pair<LONG, LONG> okColours;
    ASSERT_EQ(app.run(OpenColors({
                  Pick(IDC_FG_SET, { 2, 4 }),
                  Pick(IDC_BG_SET, { 1, 7 }),
                  [](HeadlessBackend& d) {
                      WinPostMsg(Dialog(), WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
                      d.poke();
                  },
                  Wait(10),
                  Do([&](HeadlessBackend& d) {
                      afterOk = OpenDialogs(d);
                      okColours = { ClockSettings.foregroundColor, ClockSettings.backgroundColor };
                  }),
                  Click(IDC_SAVE),
                  Wait(10),
                  Do([&](HeadlessBackend& d) {
                      afterSave = OpenDialogs(d);
                      written = CallArguments(app.traceRecords(), "PrfWriteProfileData");
                      fg = StoredLong(app, "FOREGROUND");
                      bg = StoredLong(app, "BACKGROUND");
                  }),
              })),
        0);
    EXPECT_EQ(afterOk, std::vector<std::string> { "Colors" }) << "DID_OK leaves the dialog open";
    EXPECT_EQ(okColours, std::make_pair(CLR_DARKGREEN, CLR_PALEGRAY));
    EXPECT_TRUE(afterSave.empty());
    EXPECT_EQ(written,
        (std::vector<std::string> { "POSITION", "FOREGROUND", "BACKGROUND", "PUTINBORDER", "SELECTINFO" }));
    EXPECT_EQ(fg, CLR_DARKGREEN);
    EXPECT_EQ(bg, CLR_PALEGRAY);
}

TEST_F(Colors, ArrowKeysMoveTheSelectionWithinTheGridAndNotify)
{
    app.trace(true);
    struct Seen {
        Cell cell;
        LONG colour;
        bool focused;
    };
    std::vector<Seen> seen;
    HWND bgSetFocused = NULLHANDLE, bgSet = NULLHANDLE;
    // One step object serves all seven looks. It captures by reference, so each run of it adds one
    // entry to the same vector, in the order of the steps.
    auto look = Do([&](HeadlessBackend&) {
        const bool focused = WinQueryFocus(HWND_DESKTOP) == Control(IDC_FG_SET);
        seen.push_back({ Selected(IDC_FG_SET), ClockSettings.foregroundColor, focused });
    });
    ASSERT_EQ(app.run(OpenColors({
                  Key(VK_TAB), Key(VK_TAB), Key(VK_TAB), look, // Save, Cancel, Thin Border, the text colours
                  Key(VK_LEFT), look,                            // (2, 8) black to (2, 7)
                  Key(VK_UP), look,                              // to (1, 7)
                  Key(VK_UP), look,                              // the top edge: stays
                  Key(VK_RIGHT), look,                           // to (1, 8)
                  Key(VK_RIGHT), look,                           // the right edge: stays
                  Key(VK_DOWN), look,                            // to (2, 8)
                  Key(VK_TAB),
                  Do([&](HeadlessBackend&) {
                      bgSetFocused = WinQueryFocus(HWND_DESKTOP);
                      bgSet = Control(IDC_BG_SET);
                  }),
              })),
        0);
    // Looks 3 and 5, counted from 0, repeat the entry before them, so an arrow that wrapped round
    // at the edge of the grid would show up there.
    const std::vector<std::pair<Cell, LONG>> expected {
        { { 2, 8 }, CLR_BLACK },
        { { 2, 7 }, CLR_DARKGRAY },
        { { 1, 7 }, CLR_PALEGRAY },
        { { 1, 7 }, CLR_PALEGRAY },
        { { 1, 8 }, CLR_WHITE },
        { { 1, 8 }, CLR_WHITE },
        { { 2, 8 }, CLR_BLACK },
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].cell, expected[i].first) << "look " << i;
        EXPECT_EQ(seen[i].colour, expected[i].second) << "look " << i;
        EXPECT_TRUE(seen[i].focused) << "the arrows must not move the focus, look " << i;
    }
    // One notification per move, none at an edge.
    const MPARAM select = MPFROM2SHORT(IDC_FG_SET, VN_SELECT);
    // Six arrow keys less the two at an edge leave four notifications. mp1 joins the control's id
    // with VN_SELECT, and mp2 is the new cell as Packed makes it.
    const TraceLine notified[] = {
        { SENT, nullptr, WM_CONTROL, WITH_MP1 | WITH_MP2, select, Packed({ 2, 7 }) },
        { SENT, nullptr, WM_CONTROL, WITH_MP1 | WITH_MP2, select, Packed({ 1, 7 }) },
        { SENT, nullptr, WM_CONTROL, WITH_MP1 | WITH_MP2, select, Packed({ 1, 8 }) },
        { SENT, nullptr, WM_CONTROL, WITH_MP1 | WITH_MP2, select, Packed({ 2, 8 }) },
    };
    // The filter looks at the notification code and not at the control id, so a selection reported
    // by the background set would show up here too.
    const auto selections = Select(app.traceRecords(), [](const pm::TraceRecord& r) {
        return r.kind == pm::TraceRecord::Kind::Sent && r.msg == WM_CONTROL && SHORT2FROMMP(r.mp1) == VN_SELECT;
    });
    EXPECT_TRUE(MatchesSequence(selections, notified));
    EXPECT_EQ(bgSetFocused, bgSet) << "other keys go on to the dialog";
}

struct BorderCase {
    const char* name;
    std::optional<ULONG> stored;
    ULONG firstSwitch; // the flag after one click
};

class Border : public Colors, public ::testing::WithParamInterface<BorderCase> { };

// One run covers three lives of the clock: the first start and a restart for each click. The
// second OpenColors has to open the menu afresh, since the restart takes the dialog away.
TEST_P(Border, AClickRestartsWithThePicksSavedAndTwoClicksGiveBackTheFirstWindow)
{
    const BorderCase c = GetParam();
    if (c.stored)
        app.store("PUTINBORDER", &*c.stored, 4);
    pm::DeviceRect first {}, switched {}, back {};
    std::vector<std::string> dialogsAfter;
    std::vector<std::string> tasks;
    LONG storedBackground = 0;
    ULONG storedFlag = 7, flagAfterOne = 7;
    // The waits stay at 10 ms so that the measurements fall within the same second of the clock;
    // another second's text could be wider or narrower and spoil the comparison of the frames.
    std::vector<Step> steps { Wait(10), Do([&](HeadlessBackend&) { first = app.frameRect(); }) };
    for (Step s : OpenColors({ Pick(IDC_BG_SET, { 1, 5 }), Click(IDC_THIN_BORDER), Wait(10),
             Do([&](HeadlessBackend& d) {
                 switched = app.frameRect();
                 dialogsAfter = OpenDialogs(d);
                 tasks = pm::SwitchListTitles();
                 storedBackground = StoredLong(app, "BACKGROUND");
                 storedFlag = static_cast<ULONG>(StoredLong(app, "PUTINBORDER"));
                 flagAfterOne = ClockSettings.putInBorder;
             }) }))
        steps.push_back(s);
    auto lookBack = Do([&](HeadlessBackend&) { back = app.frameRect(); });
    for (Step s : OpenColors({ Click(IDC_THIN_BORDER), Wait(10), lookBack }))
        steps.push_back(s);
    ASSERT_EQ(app.run(steps), 0);

    EXPECT_EQ(app.starts().size(), 3u);
    EXPECT_EQ(flagAfterOne, c.firstSwitch);
    EXPECT_EQ(storedFlag, c.firstSwitch);
    EXPECT_EQ(storedBackground, CLR_CYAN) << "the pick is saved with the switch, no Save needed";
    EXPECT_EQ(ClockSettings.backgroundColor, CLR_CYAN);
    EXPECT_TRUE(dialogsAfter.empty()) << "the Colours dialog and the menu end with the old clock";
    EXPECT_EQ(tasks, std::vector<std::string> { "Zorvik" });
    // One border more or less, the lower-left corner on the stored point.
    const int grow = c.firstSwitch ? 1 : -1;
    EXPECT_EQ(switched.width, first.width + grow);
    EXPECT_EQ(switched.height, first.height + grow);
    EXPECT_EQ(switched.x, first.x);
    // Device y counts downwards, so the lower edge is y + height: the stored 300 on the 768-high
    // desktop puts it at 468 with or without the border, and the frame grows upwards.
    EXPECT_EQ(switched.y + switched.height, first.y + first.height);
    EXPECT_EQ(back, first);
}

INSTANTIATE_TEST_SUITE_P(From, Border,
    ::testing::Values(BorderCase { "NoBorder", std::nullopt, 1u }, BorderCase { "Border", 1u, 0u },
        // Any non-zero value is a border; one click takes it away.
        BorderCase { "OtherNonZero", 2u, 0u }), CaseName);

TEST(BorderSoak, TenThousandSwitchesThroughTheDialogKeepStackAndHeapFlat)
{
    // An even number, so that the last switch leaves the border off as at the start.
    constexpr int switches = 10000;
    HeadlessApp app;
    std::vector<Step> steps;
    steps.reserve(3 * switches + 1);
    for (int i = 0; i < switches; ++i) {
        steps.push_back(OpenMenu());
        steps.push_back(Click(IDC_MENU_COLORS));
        // The check box's own click, through the real dialog.
        steps.push_back([](HeadlessBackend&) { WinSendMsg(Control(IDC_THIN_BORDER), BM_CLICK, 0, 0); });
    }
    steps.push_back(Wait(10));
    ASSERT_EQ(app.run(std::move(steps)), 0);

    const auto& starts = app.starts();
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(switches + 1));
    // The frame here is not the window's rectangle, which changes with each switch: an equal value
    // at every start shows that no restart runs deeper in the stack than the first.
    for (const auto& s : starts)
        ASSERT_EQ(s.frame, starts.front().frame);
    // Start 100 is the baseline, so what the first restarts allocate once is not counted, and like
    // the last start it has an even index and thus no border. The 64 KiB spread over 9900 restarts
    // allow about 6.6 bytes each, so a steady leak of 8 bytes per restart, 79200 in all, fails.
    const std::size_t early = starts[100].heapInUse;
    const std::size_t late = starts.back().heapInUse;
    EXPECT_LT(late, early + 64 * 1024) << "heap grew from " << early << " to " << late << " bytes";
    EXPECT_EQ(ClockSettings.putInBorder, 0u);
    EXPECT_EQ(StoredLong(app, "PUTINBORDER"), 0);
}

} // namespace
} // namespace zorvik_test
