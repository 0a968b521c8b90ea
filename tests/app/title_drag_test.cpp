// Moving a dialog by its title bar with mouse button 1 on the headless
// desktop: an outline follows the pointer, the dialog goes where it is let
// go, Escape leaves it, and the dialog works on from its new place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

// Opens the Colors dialog on a headless desktop, drags it with scripted button, pointer and key
// steps, and compares where it ends up with where it should. The steps run inside app.run and
// leave their readings in locals captured by reference; the checks on those readings follow once
// the run has returned. Two coordinate systems meet here: device points and rects count y down
// from the top of the screen, PM's POINTL and RECTL count it up from the bottom, so a vertical
// move changes sign between them.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr std::uint32_t kActiveTitle = 0xFF000080; // CLR_DARKBLUE
constexpr std::uint32_t kYellow = 0xFFFFFF00;

// The opening steps come first, so the first step in `then` can already use Dialog().
std::vector<Step> OpenColors(std::vector<Step> then)
{
    return std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS) } + then;
}

LONG TitleHeight() { return WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR); }

// The middle of the active dialog's title bar, below its one-pel border.
pm::DevicePoint TitleGrip()
{
    RECTL r {};
    WinQueryWindowRect(Dialog(), &r);
    // The y offset counts down from the dialog's top edge: 1 passes the border and half the bar's
    // height reaches its middle.
    return ScreenPoint(Dialog(), r.xRight / 2, 1 + TitleHeight() / 2);
}

// A dialog without a surface gives an empty rect instead of dereferencing an empty optional.
pm::DeviceRect ColoursRect(HeadlessBackend& d)
{
    const auto id = DialogSurface(d, "Colors");
    return id ? d.surface(*id)->spec.rect : pm::DeviceRect {};
}

// The dialog's lower-left corner as the program sees it (PM's coordinates).
POINTL DialogCorner()
{
    POINTL p { 0, 0 };
    // Maps the dialog's own origin in place, from its coordinates to the desktop's.
    WinMapWindowPoints(Dialog(), HWND_DESKTOP, &p, 1);
    return p;
}

// Edges that only touch do not overlap: with a at x 0, 10 wide, and b at x 10, the test 10 < 10
// fails.
bool Overlap(const pm::DeviceRect& a, const pm::DeviceRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

int VisibleOverlays(HeadlessBackend& d)
{
    int n = 0;
    for (auto id : d.stacking())
        n += d.surface(id)->spec.role == pm::SurfaceRole::Overlay;
    return n;
}

// Gives -1 when the key is missing or its value is not exactly four bytes, which cannot be
// mistaken for the yellow compared below.
int StoredLong(const HeadlessApp& app, const char* key)
{
    const auto bytes = app.stored(key);
    LONG v = -1;
    if (bytes && bytes->size() == 4)
        std::memcpy(&v, bytes->data(), 4);
    return v;
}

class TitleDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock in the middle of the screen: the Colours dialog opens
        // over it.
        const POINTL position { 300, 300 };
        // Stored before any run, so the program finds it when it starts; 8 is the size of the two
        // LONGs in a POINTL.
        app.store("POSITION", &position, 8);
    }
    HeadlessApp app;
};

// One run covers press, drag, drop, a colour pick at the new place and Save, so the later steps
// also show that the move left the dialog usable.
TEST_F(TitleDrag, DropsWhereLetGoUncoversTheClockAndSaveStillWorks)
{
    pm::DeviceRect before {}, during {}, after {};
    pm::DevicePoint grip {};
    pm::DevicePoint drop {};
    POINTL cornerBefore {}, cornerAfter {};
    bool coveredBefore = false;
    // The -1 here and in clockPelsHidden differs from the expected 0, so a step that never ran
    // cannot pass for a good result.
    int overlaysDuring = 0, overlaysAfter = -1;
    HWND dialog = NULLHANDLE, activeAfter = NULLHANDLE;
    std::uint32_t titleAfter = 0;
    int clockPelsHidden = -1, yellowOnClock = 0;
    std::vector<std::string> dialogsAfterSave;
    ASSERT_EQ(app.run(OpenColors({
                  [&](HeadlessBackend& d) {
                      dialog = Dialog();
                      before = ColoursRect(d);
                      cornerBefore = DialogCorner();
                      const auto clock = app.frameRect();
                      coveredBefore = Overlap(before, clock);
                      // The drop point set next shifts the dialog's left edge to 40 pels right of
                      // the clock. With the clock at x 300, 200 wide, and the dialog at 250, the
                      // pointer travels 290 and the dialog lands at 540. The 17 pels down make the
                      // vertical move show too.
                      grip = TitleGrip();
                      // To the right of the clock, clear of it.
                      drop = { grip.x + (clock.x + clock.width + 40 - before.x), grip.y + 17 };
                      d.pressButton(1, grip);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ (grip.x + drop.x) / 2, grip.y }); },
                  [&](HeadlessBackend& d) { d.movePointer(drop); },
                  [&](HeadlessBackend& d) {
                      // Read with the pointer already at the drop point but the button still down,
                      // the one moment when the outline and the unmoved dialog can be seen
                      // together.
                      during = ColoursRect(d);
                      overlaysDuring = VisibleOverlays(d);
                      d.releaseButton(1, drop);
                  },
                  Do([&](HeadlessBackend& d) {
                      after = ColoursRect(d);
                      cornerAfter = DialogCorner();
                      overlaysAfter = VisibleOverlays(d);
                      activeAfter = WinQueryActiveWindow(HWND_DESKTOP);
                      // A pel of the title bar left of its centred text.
                      titleAfter = d.pixelAt(after.x + 3, after.y + 1 + TitleHeight() / 2);
                  }),
                  [&](HeadlessBackend& d) {
                      // Yellow for the background, from its new place.
                      RECTL r {};
                      WinQueryWindowRect(Control(IDC_BG_SET), &r);
                      // Aims at the middle of the sixth of eight columns in the upper of two rows,
                      // the yellow cell. In a set 160 wide that is x 110, within the column's 100
                      // to 120.
                      d.click(1, ScreenPoint(Control(IDC_BG_SET), 11 * r.xRight / 16, r.yTop / 4));
                  },
                  Wait(1100),
                  Do([&](HeadlessBackend& d) {
                      // What the user sees where the clock stands is the
                      // clock itself, in its new colour.
                      const auto clock = app.frameRect();
                      // These are the pels the clock drew on its own surface; pixelAt gives what
                      // the desktop shows at the same place. A difference means something still
                      // covers the clock there.
                      const auto& pixels = d.surface(*app.frameSurface())->pixels;
                      clockPelsHidden = 0;
                      for (int y = 0; y < clock.height; ++y)
                          for (int x = 0; x < clock.width; ++x) {
                              const auto seen = d.pixelAt(clock.x + x, clock.y + y);
                              // The surface is stored row by row, clock.width pels to a row.
                              clockPelsHidden += seen != pixels[static_cast<std::size_t>(y) * clock.width + x];
                              yellowOnClock += seen == kYellow;
                          }
                  }),
                  Click(IDC_SAVE),
                  Do([&](HeadlessBackend& d) { dialogsAfterSave = OpenDialogs(d); }),
              })),
        0);
    // Had the dialog not covered the clock at first, finding the clock uncovered later would prove
    // nothing, so the test stops here.
    ASSERT_TRUE(coveredBefore) << "the dialog did not open over the clock: the test shows nothing";
    EXPECT_EQ(during, before) << "the dialog stays while its outline moves";
    // The outline counts as four overlay surfaces while the button is held, and none may remain
    // after the drop.
    EXPECT_EQ(overlaysDuring, 4);
    EXPECT_EQ(overlaysAfter, 0);
    const int dx = drop.x - grip.x;
    const int dy = drop.y - grip.y;
    EXPECT_EQ(after, (pm::DeviceRect { before.x + dx, before.y + dy, before.width, before.height }));
    EXPECT_EQ(cornerAfter.x, cornerBefore.x + dx);
    // The same move seen from the bottom up: 17 pels down adds 17 to the device y and takes 17
    // from PM's y.
    EXPECT_EQ(cornerAfter.y, cornerBefore.y - dy);
    EXPECT_EQ(activeAfter, dialog);
    EXPECT_EQ(titleAfter, kActiveTitle);
    EXPECT_EQ(clockPelsHidden, 0);
    EXPECT_GT(yellowOnClock, 0) << "the preview did not follow the pick";
    EXPECT_TRUE(dialogsAfterSave.empty());
    EXPECT_EQ(StoredLong(app, "BACKGROUND"), CLR_YELLOW);
}

// Three gestures share one run: a drag ended by Escape, a drag begun on the body, and a real move
// followed by Cancel. The first two must leave the dialog at `opened`, which the third is then
// measured from.
TEST_F(TitleDrag, EscapeAndAPressOnTheBodyLeaveItWhereItIsAndCancelWorksAfterAMove)
{
    pm::DeviceRect opened {}, afterEscape {}, afterBody {}, afterMove {};
    HWND dialog = NULLHANDLE, activeAfterEscape = NULLHANDLE;
    // The placeholder entry makes the final empty() check fail if the last step never fills the
    // list.
    std::vector<std::string> dialogsAfterCancel { "not looked at" };
    pm::DevicePoint grip {};
    ASSERT_EQ(app.run(OpenColors({
                  [&](HeadlessBackend& d) {
                      dialog = Dialog();
                      opened = ColoursRect(d);
                      grip = TitleGrip();
                      d.pressButton(1, grip);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ grip.x + 200, grip.y + 100 }); },
                  [&](HeadlessBackend& d) { d.key(VK_ESC); },
                  [&](HeadlessBackend& d) { d.releaseButton(1, { grip.x + 200, grip.y + 100 }); },
                  [&](HeadlessBackend& d) {
                      // Taken after the button came up, so a release that still dropped the dialog
                      // after Escape would show as a shift of 200 and 100.
                      afterEscape = ColoursRect(d);
                      activeAfterEscape = WinQueryActiveWindow(HWND_DESKTOP);
                      // The dialog's ground left of the buttons, under the
                      // title bar: no control takes the press.
                      const auto body = ScreenPoint(Dialog(), 3, 1 + TitleHeight() + 40);
                      d.pressButton(1, body);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ grip.x + 150, grip.y + 60 }); },
                  [&](HeadlessBackend& d) { d.releaseButton(1, { grip.x + 150, grip.y + 60 }); },
                  [&](HeadlessBackend& d) {
                      afterBody = ColoursRect(d);
                      // The grip measured at the start still fits, because neither earlier gesture
                      // may have moved the dialog.
                      d.pressButton(1, grip);
                  },
                  [&](HeadlessBackend& d) { d.movePointer({ grip.x - 100, grip.y + 30 }); },
                  [&](HeadlessBackend& d) { d.releaseButton(1, { grip.x - 100, grip.y + 30 }); },
                  Do([&](HeadlessBackend& d) { afterMove = ColoursRect(d); }),
                  Click(DID_CANCEL),
                  Do([&](HeadlessBackend& d) { dialogsAfterCancel = OpenDialogs(d); }),
              })),
        0);
    EXPECT_EQ(afterEscape, opened);
    // Escape must end the drag only; the dialog stays open and active.
    EXPECT_EQ(activeAfterEscape, dialog);
    EXPECT_EQ(afterBody, opened);
    EXPECT_EQ(afterMove, (pm::DeviceRect { opened.x - 100, opened.y + 30, opened.width, opened.height }));
    EXPECT_TRUE(dialogsAfterCancel.empty());
}

// Dropped far off the work area, the dialog stops where its title bar still
// shows its whole height and a grip of four bar heights across; anything
// short of that is allowed, partly off the screen included.
struct FarCase {
    const char* name;
    std::optional<pm::DeviceRect> workArea; // device pels, top-down
    pm::DevicePoint travel;                 // of the pointer, device pels
    // Left and Right name the work area edge that stops the dialog; Free means it follows the
    // pointer's travel exactly. The vertical values work alike.
    enum Expect { Left, Right, Free } across;
    enum ExpectY { Bottom, Top, FreeY } upDown;
    bool partlyOff = false; // the drop leaves some of the dialog off the screen
};

class FarDrop : public ::testing::TestWithParam<FarCase> { };

// The expected corner is worked out from the start corner, dialog size and work area read during
// the run, so no pel sizes of the dialog are fixed here.
TEST_P(FarDrop, KeepsAGripOfTheTitleBarInsideTheWorkArea)
{
    const FarCase c = GetParam();
    HeadlessApp app;
    const POINTL position { 300, 300 };
    app.store("POSITION", &position, 8);
    app.setWorkArea(c.workArea);
    POINTL start {}, end {};
    struct { LONG cx, cy; } size {};
    RECTL area {};
    ASSERT_EQ(app.run(OpenColors({
                  [&](HeadlessBackend& d) {
                      start = DialogCorner();
                      RECTL r {};
                      WinQueryWindowRect(Dialog(), &r);
                      size = { r.xRight, r.yTop };
                      // PM's view of the work area, bottom up: a 40-pel bottom panel gives yBottom
                      // 40, and a 30-pel top panel gives yTop 738 on the 768-pel screen.
                      WinQueryDesktopWorkArea(HWND_DESKTOP, &area);
                      d.pressButton(1, TitleGrip());
                  },
                  [&](HeadlessBackend& d) {
                      const auto p = d.pointerPosition();
                      // Travel is added to the press point, so without a stop the dialog moves by
                      // just this much.
                      d.movePointer({ p.x + c.travel.x, p.y + c.travel.y });
                  },
                  [&](HeadlessBackend& d) { d.releaseButton(1, d.pointerPosition()); },
                  Do([&](HeadlessBackend&) { end = DialogCorner(); }),
                  Key(VK_ESC),
                  Wait(10),
              })),
        0);
    const LONG t = TitleHeight();
    const LONG grip = 4 * t;
    // Going left, the rightmost grip of the bar stays inside. With a bar 20 high and a dialog 300
    // wide, the grip is 80 and x is -220 from a work area starting at 0, so the dialog spans -220
    // to 80. Going right, x stops at 1024 - 80 = 944.
    LONG x = start.x + c.travel.x;
    if (c.across == FarCase::Left)
        x = area.xLeft - (size.cx - grip);
    else if (c.across == FarCase::Right)
        x = area.xRight - grip;
    // Device travel counts down, hence the minus. With a dialog 200 high and a bar of 20, the
    // bottom stop is y -179, leaving 21 pels in view; the top stop puts the dialog's upper edge on
    // the work area's.
    LONG y = start.y - c.travel.y;
    if (c.upDown == FarCase::Bottom)
        y = area.yBottom - (size.cy - 1 - t); // the bar and the border above it stay
    else if (c.upDown == FarCase::Top)
        y = area.yTop - size.cy;
    EXPECT_EQ(end.x, x);
    EXPECT_EQ(end.y, y);
    if (c.partlyOff) {
        EXPECT_TRUE(end.x < 0 || end.y < 0 || end.x + size.cx > kWidth || end.y + size.cy > kHeight)
            << "the drop does not reach off the screen: the case shows nothing";
    }
}

// A travel of 3000 exceeds the screen and must meet a stop, while 600 and 400 must be followed in
// full even though they take the dialog partly off the screen.
INSTANTIATE_TEST_SUITE_P(Drops, FarDrop,
    ::testing::Values(FarCase { "FarLeftAndDown", std::nullopt, { -3000, 3000 }, FarCase::Left, FarCase::Bottom },
        FarCase { "FarRightAndUp", std::nullopt, { 3000, -3000 }, FarCase::Right, FarCase::Top },
        FarCase { "PartlyOffTheRightEdge", std::nullopt, { 600, 0 }, FarCase::Free, FarCase::FreeY, true },
        FarCase { "PartlyOffTheBottom", std::nullopt, { 0, 400 }, FarCase::Free, FarCase::FreeY, true },
        FarCase { "DownToABottomPanel", pm::DeviceRect { 0, 0, kWidth, kHeight - 40 }, { 0, 3000 }, FarCase::Free,
            FarCase::Bottom },
        FarCase { "UpToATopPanel", pm::DeviceRect { 0, 30, kWidth, kHeight - 30 }, { 0, -3000 }, FarCase::Free,
            FarCase::Top },
        FarCase { "LeftToASidePanel", pm::DeviceRect { 60, 0, kWidth - 60, kHeight }, { -3000, 0 }, FarCase::Left,
            FarCase::FreeY }),
    CaseName);

} // namespace
} // namespace zorvik_test
