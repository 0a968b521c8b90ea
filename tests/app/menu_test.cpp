// The Selection menu and the information dialogs on the headless desktop.
#include <gtest/gtest.h>

#include <algorithm>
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

// The titles are written when the step runs, not when the list of steps is built, so the vector
// must outlive the call to app.run. An empty result means that no dialog was open at that moment.
Step Look(std::vector<std::string>* titles)
{
    return Do([titles](HeadlessBackend& d) { *titles = OpenDialogs(d); });
}

// The profile and the trace are set up before app.run, since the clock reads its stored place as
// it starts. The place 300, 300 leaves room to the left of the pointer for the menu, which the
// default corner at 0, 0 would not.
class Menu : public ::testing::Test {
protected:
    void SetUp() override
    {
        const POINTL position { 300, 300 };
        app.store("POSITION", &position, 8);
        app.trace(true);
    }
    // Ending the clock writes all five settings, so only writes before the closing request count.
    // Zero means that the dialogs themselves saved nothing.
    int Writes() const { return static_cast<int>(WritesBeforeClose(app.traceRecords()).size()); }
    HeadlessApp app;
};

TEST_F(Menu, ButtonOneOpensTheMenuAbovePointerAndEscapeClosesIt)
{
    std::vector<std::string> open, after;
    pm::DevicePoint pointer {};
    pm::DeviceRect menu {};
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(&pointer),
                  [&](HeadlessBackend& d) {
                      open = OpenDialogs(d);
                      menu = d.surface(d.stacking().back())->spec.rect;
                      d.poke();
                  },
                  Key(VK_ESC), Wait(10), Look(&after) }),
        0);
    EXPECT_EQ(open, std::vector<std::string> { "Selection Menu" });
    EXPECT_TRUE(after.empty());
    // lower-left corner 64 units left of and 12 units above the pointer
    EXPECT_LT(menu.x, pointer.x - 64);
    // Device y grows downwards: menu.y + menu.height is the lower edge, and a smaller value than
    // pointer.y puts the whole menu above the pointer.
    EXPECT_LT(menu.y + menu.height, pointer.y);
    EXPECT_EQ(Writes(), 0);
}

TEST_F(Menu, CancelIsLeftToTheDefaultProcessingAndClosesTheMenu)
{
    std::vector<std::string> after;
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(), Click(IDC_MENU_CANCEL), Wait(10), Look(&after) }), 0);
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(Writes(), 0);
}

struct InfoCase {
    const char* name;
    ULONG button;
    const char* title;
    // VK_NEWLINE is the main Enter key, VK_ENTER the one on the keypad.
    USHORT closeKey;
};

class InfoDialogs : public Menu, public ::testing::WithParamInterface<InfoCase> { };

TEST_P(InfoDialogs, OpenInsteadOfTheMenuAndCloseBackToTheClock)
{
    const InfoCase c = GetParam();
    std::vector<std::string> during, after;
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(), Click(c.button), Wait(10), Look(&during), Key(c.closeKey), Wait(10),
                  Look(&after) }),
        0);
    // Exactly one title: the menu must be gone while the box is up, not lie beneath it.
    EXPECT_EQ(during, std::vector<std::string> { c.title });
    EXPECT_TRUE(after.empty()) << "the menu must not come back";
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE); // the session has ended since
}

INSTANTIATE_TEST_SUITE_P(Boxes, InfoDialogs,
    ::testing::Values(InfoCase { "AboutByEscape", IDC_MENU_ABOUT, "About Zorvik!", VK_ESC },
        InfoCase { "AboutByEnterOnItsButton", IDC_MENU_ABOUT, "About Zorvik!", VK_NEWLINE },
        InfoCase { "HelpByEscape", IDC_HELP, "Help with Zorvik!", VK_ESC },
        InfoCase { "HelpByEnterOnItsDefaultButton", IDC_HELP, "Help with Zorvik!", VK_ENTER }), CaseName);

TEST_F(Menu, TheButtonOfAnInfoDialogClosesIt)
{
    std::vector<std::string> after;
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(), Click(IDC_MENU_ABOUT), Wait(10), Click(DID_OK), Wait(10), Look(&after) }),
        0);
    EXPECT_TRUE(after.empty());
}

TEST_F(Menu, CloseSavesAllFiveSettingsAndEndsWithZero)
{
    const int status = app.run({ Wait(10), OpenMenu(), Click(IDC_MENU_CLOSE) });
    EXPECT_EQ(status, 0);
    EXPECT_GT(Count(app.traceRecords(), IsCall("DosExit")), 0);
    // Counted up to DosExit and not with Writes(), because here the writes made by the closing
    // itself are the ones wanted. The check above makes sure that there is a DosExit to count up
    // to.
    EXPECT_EQ(Count(Before(app.traceRecords(), IsCall("DosExit")), IsCall("PrfWriteProfileData")), 5);
    EXPECT_TRUE(app.stored("SELECTINFO"));
}

TEST_F(Menu, TheClockTicksWhileADialogIsOpenAndIgnoresClicks)
{
    std::vector<std::string> open;
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(), Click(IDC_MENU_ABOUT), Wait(3000),
                  OpenMenu(), // a click on the clock while the box is up
                  Wait(10), Look(&open), Key(VK_ESC) }),
        0);
    // A lower bound, as the short waits around the three seconds may let one more tick in.
    EXPECT_GE(Count(app.traceRecords(), IsPosted(WM_TIMER)), 3);
    // Had the click reached the clock, "Selection Menu" would be in the list too.
    EXPECT_EQ(open, std::vector<std::string> { "About Zorvik!" });
}

TEST_F(Menu, AboutBoxLooksRight)
{
    // Leaves a picture of the dialog for a person to look at.
    std::string shot = ::testing::TempDir() + "zorvik-about.png";
    // Stays false if the step never runs, so the test also fails then. Only the writing is
    // checked, not the picture.
    bool written = false;
    ASSERT_EQ(app.run({ Wait(10), OpenMenu(), Click(IDC_MENU_ABOUT), Wait(10),
                  [&](HeadlessBackend& d) {
                      written = d.writePng(shot);
                      d.poke();
                  },
                  Key(VK_ESC) }),
        0);
    EXPECT_TRUE(written);
}

} // namespace
} // namespace zorvik_test
