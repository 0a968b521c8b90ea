// Where each of the six dialogs opens: its template's offset in dialog units
// from the mouse pointer, to the pel, unless that would leave part of it
// outside the work area; then it stands against the edge it would cross (the
// whole screen counts when the work area is too small for it). The pointer
// is put near each edge and corner of the work area in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/zorvik.h"
#include "pm/drawing.h"
#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr LONG kWidth = 1024;
constexpr LONG kHeight = 768;

// The templates' frames, as the program's resources give them (dialog units)
// and how a user reaches each dialog: its button in the menu, and the one in
// the dialog opened by that button.
struct DialogCase {
    const char* name;
    const char* title;
    SHORT x, y, cx, cy;
    ULONG menuButton; // 0: the menu itself
    ULONG nextButton; // 0: none
};

constexpr DialogCase kDialogs[] = {
    { "Menu", "Selection Menu", -64, 12, 283, 46, 0, 0 },
    { "Colours", "Colors", -18, -17, 177, 160, IDC_MENU_COLORS, 0 },
    { "Format", "Select Displayed Information", -33, -47, 228, 196, IDC_MENU_INFO, 0 },
    { "FormatHelp", "Selected Information Help", -89, -13, 196, 117, IDC_MENU_INFO, IDC_HELP },
    { "About", "About Zorvik!", -47, -13, 191, 144, IDC_MENU_ABOUT, 0 },
    { "Help", "Help with Zorvik!", -58, -16, 221, 171, IDC_HELP, 0 },
};

// Where the dialog must stand on one axis: at its offset from the pointer,
// or against the low or the high edge of the area.
enum class Edge { Offset, Low, High };

struct Spot {
    const char* name;
    // The pointer: 2 pels inside the area's left/bottom edge (Low), its
    // middle (Offset), or 2 pels inside its right/top edge (High).
    Edge px, py;
};

constexpr Spot kSpots[] = {
    { "Middle", Edge::Offset, Edge::Offset },
    { "LeftEdge", Edge::Low, Edge::Offset },
    { "RightEdge", Edge::High, Edge::Offset },
    { "BottomEdge", Edge::Offset, Edge::Low },
    { "TopEdge", Edge::Offset, Edge::High },
    { "BottomLeft", Edge::Low, Edge::Low },
    { "BottomRight", Edge::High, Edge::Low },
    { "TopLeft", Edge::Low, Edge::High },
    { "TopRight", Edge::High, Edge::High },
};

struct DesktopCase {
    const char* name;
    std::optional<pm::DeviceRect> workArea; // device pels, top-down
    bool areaFits;                          // every dialog fits inside the work area
};

constexpr DesktopCase kDesktops[] = {
    { "NoPanels", std::nullopt, true },
    { "PanelsAllRound", pm::DeviceRect { 50, 30, kWidth - 50 - 40, kHeight - 30 - 40 }, true },
    // Too small for any of them: the dialogs keep to the screen instead.
    { "TinyWorkArea", pm::DeviceRect { 400, 300, 200, 100 }, false },
};

struct PlacementCase {
    std::string name;
    DialogCase dialog;
    Spot spot;
    DesktopCase desktop;
};

std::vector<PlacementCase> AllCases()
{
    std::vector<PlacementCase> cases;
    for (const auto& desktop : kDesktops)
        for (const auto& dialog : kDialogs)
            for (const auto& spot : kSpots)
                cases.push_back({ std::string(desktop.name) + "_" + dialog.name + "_" + spot.name, dialog, spot,
                    desktop });
    return cases;
}

// PM's dialog units of the dialogs' font: a quarter of the average width of
// the alphabet's letters across, an eighth of the character height up.
struct Units {
    double x, y;
};

Units DialogUnits()
{
    const pm::ControlFont font = pm::NamedFont("10.Helv");
    constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return { font.measure(alphabet) / static_cast<double>(alphabet.size()) / 4, font.height() / 8.0 };
}

LONG Along(Edge e, LONG low, LONG high) // high: exclusive
{
    switch (e) {
    case Edge::Low:
        return low + 2;
    case Edge::High:
        return high - 1 - 2;
    default:
        return (low + high) / 2;
    }
}

struct Seen {
    std::string title;
    POINTL corner {};
    LONG cx = 0, cy = 0;
};

class DialogPlacement : public ::testing::TestWithParam<PlacementCase> { };

TEST_P(DialogPlacement, StandsAtTheTemplatesOffsetFromThePointerOrAgainstTheEdgeItWouldCross)
{
    const PlacementCase& c = GetParam();
    HeadlessApp app;
    app.setWorkArea(c.desktop.workArea);
    RECTL area {}; // PM's coordinates
    POINTL pointer {};
    std::optional<Seen> seen;
    std::vector<Step> steps {
        Wait(10),
        Do([&](HeadlessBackend&) {
            WinQueryDesktopWorkArea(HWND_DESKTOP, &area);
            if (!c.desktop.areaFits)
                area = RECTL { 0, 0, kWidth, kHeight };
            pointer = { Along(c.spot.px, area.xLeft, area.xRight), Along(c.spot.py, area.yBottom, area.yTop) };
            // The clock under the pointer, so that button 1 opens the menu
            // there.
            RECTL clock {};
            WinQueryWindowRect(AppContext.hwndFrame, &clock);
            WinSetWindowPos(AppContext.hwndFrame, NULLHANDLE,
                std::clamp<LONG>(pointer.x - clock.xRight / 2, 0, kWidth - clock.xRight),
                std::clamp<LONG>(pointer.y - clock.yTop / 2, 0, kHeight - clock.yTop), 0, 0, SWP_MOVE);
        }),
        [&](HeadlessBackend& d) { d.click(1, { pointer.x, kHeight - 1 - pointer.y }); },
    };
    // The buttons pressed where they are, as the keyboard would: the
    // pointer stays where the menu was opened.
    for (ULONG button : { c.dialog.menuButton, c.dialog.nextButton })
        if (button)
            steps.push_back(Do([button](HeadlessBackend&) { WinSendMsg(Control(button), BM_CLICK, nullptr, nullptr); }));
    steps.push_back(Do([&](HeadlessBackend&) {
        Seen s;
        char title[64] = {};
        WinQueryWindowText(Dialog(), sizeof title, title);
        s.title = title;
        WinMapWindowPoints(Dialog(), HWND_DESKTOP, &s.corner, 1);
        RECTL r {};
        WinQueryWindowRect(Dialog(), &r);
        s.cx = r.xRight;
        s.cy = r.yTop;
        seen = s;
    }));
    steps.push_back(Key(VK_ESC));
    steps.push_back(Wait(10));
    if (c.dialog.nextButton) {
        steps.push_back(Key(VK_ESC));
        steps.push_back(Wait(10));
    }
    ASSERT_EQ(app.run(steps), 0);
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->title, c.dialog.title);

    const Units u = DialogUnits();
    const LONG b = 1; // every frame has the thin border
    EXPECT_EQ(seen->cx, std::lround(c.dialog.cx * u.x));
    EXPECT_EQ(seen->cy, std::lround(c.dialog.cy * u.y) + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) + b);

    // A dialog that opens above the pointer needs no room below it.
    const Edge ey = c.spot.py == Edge::Low && c.dialog.y > 0 ? Edge::Offset : c.spot.py;
    auto expected = [](Edge e, LONG pointerAt, SHORT offset, double unit, LONG low, LONG high, LONG size) {
        switch (e) {
        case Edge::Low:
            return low;
        case Edge::High:
            return high - size;
        default:
            return pointerAt + static_cast<LONG>(std::lround(offset * unit));
        }
    };
    EXPECT_EQ(seen->corner.x, expected(c.spot.px, pointer.x, c.dialog.x, u.x, area.xLeft, area.xRight, seen->cx));
    EXPECT_EQ(seen->corner.y, expected(ey, pointer.y, c.dialog.y, u.y, area.yBottom, area.yTop, seen->cy));
}

INSTANTIATE_TEST_SUITE_P(SixDialogs, DialogPlacement, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace
} // namespace zorvik_test
