// The first start on a desktop with panels: the clock stands in the corner
// of what the panels leave free, and stays there from start to start.
#include <gtest/gtest.h>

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

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// A 40-pel panel along the bottom of the screen, as the desktop announces it.
constexpr pm::DeviceRect kBottomPanel { 0, 0, kWidth, kHeight - 40 };

// Points as pairs, which the checks compare and print.
using Point = std::pair<LONG, LONG>;
Point P(const POINTL& p) { return { p.x, p.y }; }

struct Placement {
    Point frame {};  // lower-left corner, desktop coordinates
    Point client {}; // the same of the client
};

Placement Where(const HeadlessApp& app)
{
    Placement p;
    const auto r = app.frameRect();
    p.frame = { r.x, kHeight - r.y - r.height };
    POINTL client {};
    WinMapWindowPoints(AppContext.hwndClient, HWND_DESKTOP, &client, 1);
    p.client = P(client);
    return p;
}

std::optional<Point> StoredPosition(const HeadlessApp& app)
{
    const auto bytes = app.stored("POSITION");
    if (!bytes || bytes->size() != 8)
        return std::nullopt;
    POINTL p;
    std::memcpy(&p, bytes->data(), 8);
    return P(p);
}

struct AreaCase {
    const char* name;
    std::optional<pm::DeviceRect> workArea;
    ULONG border;
    Point clientCorner; // where a first start puts the client's lower-left corner
};

class FirstStart : public ::testing::TestWithParam<AreaCase> { };

TEST_P(FirstStart, ClientStandsInTheWorkAreasCornerAndTheSavedPositionKeepsItThere)
{
    const AreaCase c = GetParam();
    HeadlessApp app;
    app.setWorkArea(c.workArea);
    app.store("PUTINBORDER", &c.border, 4);
    const LONG b = c.border ? 1 : 0;

    Placement first, refitted;
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      first = Where(app);
                      // Refits with no stored position do not drift.
                      resizePending = TRUE;
                      d.advance(1000);
                  },
                  [&](HeadlessBackend& d) {
                      resizePending = TRUE;
                      d.advance(1000);
                  },
                  [&](HeadlessBackend&) { refitted = Where(app); } }),
        0);
    EXPECT_EQ(first.client, c.clientCorner);
    EXPECT_EQ(first.frame, (Point { c.clientCorner.first - b, c.clientCorner.second - b }));
    EXPECT_EQ(refitted.frame, first.frame);
    ASSERT_TRUE(StoredPosition(app));
    EXPECT_EQ(*StoredPosition(app), c.clientCorner);

    // The next start, a new process: the stored position puts the frame's
    // corner there, inside the work area.
    ResetProgramVariables();
    Placement second;
    ASSERT_EQ(app.run({ Wait(10), [&](HeadlessBackend&) { second = Where(app); } }), 0);
    EXPECT_EQ(second.frame, c.clientCorner);
    if (!c.border) {
        EXPECT_EQ(second.frame, first.frame);
    }
    EXPECT_EQ(*StoredPosition(app), c.clientCorner);
}

INSTANTIATE_TEST_SUITE_P(Desktops, FirstStart,
    ::testing::Values(AreaCase { "BottomPanel", kBottomPanel, 0, { 0, 40 } },
        AreaCase { "BottomPanelWithBorder", kBottomPanel, 1, { 0, 40 } },
        AreaCase { "LeftAndBottomPanels", pm::DeviceRect { 60, 0, kWidth - 60, kHeight - 40 }, 0, { 60, 40 } },
        AreaCase { "TopPanelOnly", pm::DeviceRect { 0, 30, kWidth, kHeight - 30 }, 0, { 0, 0 } },
        AreaCase { "NoPanels", std::nullopt, 0, { 0, 0 } },
        AreaCase { "NoPanelsWithBorder", std::nullopt, 1, { 0, 0 } },
        // What a desktop may announce that is no place to stand.
        AreaCase { "EmptyArea", pm::DeviceRect { 0, 0, 0, 0 }, 0, { 0, 0 } },
        AreaCase { "NegativeSize", pm::DeviceRect { 10, 10, -100, 500 }, 0, { 0, 0 } },
        AreaCase { "OffTheScreen", pm::DeviceRect { 2000, 0, 300, 300 }, 0, { 0, 0 } },
        AreaCase { "OverhangingIsCutToTheScreen", pm::DeviceRect { -50, -20, 5000, kHeight - 20 }, 0, { 0, 40 } },
        AreaCase { "HugeNumbers", pm::DeviceRect { 2147483000, 2147483000, 2147483000, 2147483000 }, 0, { 0, 0 } }),
    CaseName);

// A stored place keeps meaning the screen's corner as origin: a clock even
// partly inside the work area stands where the user put it, half under the
// panel too. One wholly under the panel, which no user could reach, stands
// in the work area's corner for this run, and the stored place stays the
// user's until a drag.
struct UnderPanelCase {
    const char* name;
    POINTL stored;
    ULONG border;
    Point shown; // the frame's lower-left corner
};

class UnderThePanel : public ::testing::TestWithParam<UnderPanelCase> { };

TEST_P(UnderThePanel, StandsWhereStoredUnlessWhollyHiddenAndKeepsThePlaceStored)
{
    const UnderPanelCase c = GetParam();
    HeadlessApp app;
    app.setWorkArea(kBottomPanel);
    app.store("POSITION", &c.stored, 8);
    app.store("PUTINBORDER", &c.border, 4);
    Placement at;
    ASSERT_EQ(app.run({ Wait(10), [&](HeadlessBackend&) { at = Where(app); } }), 0);
    EXPECT_EQ(at.frame, c.shown);
    EXPECT_EQ(*StoredPosition(app), P(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Desktops, UnderThePanel,
    ::testing::Values(UnderPanelCase { "PartlyAbove", { 0, 30 }, 0, { 0, 30 } },
        UnderPanelCase { "JustReachingIn", { 100, 39 - 14 }, 0, { 100, 39 - 14 } },
        UnderPanelCase { "WhollyUnder", { 0, 0 }, 0, { 0, 40 } },
        UnderPanelCase { "WhollyUnderWithBorder", { 300, 5 }, 1, { -1, 39 } },
        UnderPanelCase { "BelowTheScreen", { 500, -300 }, 0, { 0, 40 } }),
    CaseName);

// The drag's boundary stays the whole screen: the user may still put the
// clock over the panel.
TEST(StoredPosition, TheDragStillReachesTheScreensBottom)
{
    HeadlessApp app;
    app.setWorkArea(kBottomPanel);
    pm::DevicePoint grip {};
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      const auto r = app.frameRect();
                      grip = { r.x + 5, r.y + r.height / 2 };
                      d.pressButton(2, grip);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ grip.x, grip.y + 200 }); },
                  [&](HeadlessBackend& d) { d.releaseButton(2, { grip.x, grip.y + 200 }); },
                  [&](HeadlessBackend& d) { d.poke(); } }),
        0);
    ASSERT_TRUE(StoredPosition(app));
    EXPECT_EQ(*StoredPosition(app), (Point { 0, 0 }));
}

// The dialogs open at the pointer, and the pointer on a clock beside a panel
// is close to it: each dialog stands whole inside the work area all the
// same, so that the panel covers none of its buttons.
TEST(Dialogs, OpenedFromAClockBesideThePanelStandInsideTheWorkArea)
{
    HeadlessApp app;
    app.setWorkArea(kBottomPanel);
    std::vector<std::pair<std::string, pm::DeviceRect>> seen;
    const auto look = [&](HeadlessBackend& d) {
        const auto id = d.stacking().back();
        const auto* s = d.surface(id);
        ASSERT_TRUE(s && s->spec.role == pm::SurfaceRole::Dialog);
        seen.emplace_back(s->spec.title, s->spec.rect);
        d.poke();
    };
    ASSERT_EQ(app.run({ Wait(10),
                  [&](HeadlessBackend& d) {
                      // The lowest pels of the clock, right above the panel.
                      const auto r = app.frameRect();
                      d.click(1, { r.x + r.width / 2, r.y + r.height - 1 });
                  },
                  look, Click(IDC_MENU_INFO), look, Click(IDC_HELP), look, Key(VK_ESC), Wait(10), Key(VK_ESC), Wait(10) }),
        0);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [title, r] : seen) {
        EXPECT_GE(r.x, kBottomPanel.x) << title;
        EXPECT_GE(r.y, kBottomPanel.y) << title;
        EXPECT_LE(r.x + r.width, kBottomPanel.x + kBottomPanel.width) << title;
        EXPECT_LE(r.y + r.height, kBottomPanel.y + kBottomPanel.height) << title;
    }
}

} // namespace
} // namespace zorvik_test
