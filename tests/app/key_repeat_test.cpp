// A key held down in the dialogs: the keyboard repeats its press until it
// comes up. A button, the check box and the dialogs' Enter and Escape act
// once per physical press, also when the press opened the dialog that sees
// its repeats; the entry field and the value sets take every repeat.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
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

constexpr int kRepeats = 5;

Step Focus(ULONG id)
{
    return Do([id](HeadlessBackend&) { ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Control(id))); });
}

struct HeldKey {
    USHORT vk;
    std::string text;
};

// The key goes down, repeats kRepeats times with the program running in
// between (each repeat is handled before the next comes), and stays down.
std::vector<Step> PressAndRepeat(const HeldKey& k)
{
    std::vector<Step> steps { [k](HeadlessBackend& d) { d.pressKey(k.vk, k.text); }, Wait(10) };
    for (int i = 0; i < kRepeats; ++i) {
        steps.push_back([k](HeadlessBackend& d) { d.repeatKey(k.vk, k.text); });
        steps.push_back(Wait(10));
    }
    return steps;
}

std::vector<Step> Release(const HeldKey& k)
{
    return { [k](HeadlessBackend& d) { d.releaseKey(k.vk); }, Wait(10) };
}

const HeldKey kSpace { VK_SPACE, " " };
const HeldKey kEnter { VK_NEWLINE, "" };
const HeldKey kEscape { VK_ESC, "" };

class KeyRepeat : public ::testing::Test {
protected:
    void SetUp() override
    {
        const POINTL position { 300, 300 };
        app.store("POSITION", &position, 8);
        app.trace(true);
    }
    int Calls(const std::string& name) const { return Count(app.traceRecords(), IsCall(name)); }
    // Profile writes before the desktop asked the clock to close at the end.
    int WritesBeforeTheEnd() const { return static_cast<int>(WritesBeforeClose(app.traceRecords()).size()); }
    HeadlessApp app;
};

struct MenuCase {
    const char* name;
    HeldKey key;
    const char* whileHeld; // Enter acts on the press, a button's Space on the release
};

class HeldOnColors : public KeyRepeat, public ::testing::WithParamInterface<MenuCase> { };

// The press of Enter ends the menu and opens the Colours dialog; the
// dialog's focus is on "~Save", where the repeats and the release then
// arrive. Space on a button acts when it comes up.
TEST_P(HeldOnColors, OpensTheColoursDialogOnceAndDoesNotPressItsSave)
{
    const HeldKey k = GetParam().key;
    const std::string whileHeld = GetParam().whileHeld;
    std::vector<std::string> held, released;
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Wait(10),
                          Do([](HeadlessBackend&) { ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), Control(IDC_MENU_COLORS)); }) }
                  + PressAndRepeat(k) + std::vector<Step> { Do([&](HeadlessBackend& d) { held = OpenDialogs(d); }) }
                  + Release(k) + std::vector<Step> { Do([&](HeadlessBackend& d) { released = OpenDialogs(d); }) }),
        0);
    EXPECT_EQ(held, std::vector<std::string> { whileHeld });
    EXPECT_EQ(released, std::vector<std::string> { "Colors" }) << "the release pressed something";
    EXPECT_EQ(Calls("WinDlgBox"), 2) << "the menu and the Colours dialog, once each";
    EXPECT_EQ(WritesBeforeTheEnd(), 0) << "\"~Save\" was pressed";
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldOnColors,
    ::testing::Values(MenuCase { "Space", kSpace, "Selection Menu" }, MenuCase { "Enter", kEnter, "Colors" }),
    CaseName);

// "~Save" has the focus when the dialog opens.
TEST_F(KeyRepeat, HeldEnterOnTheColoursDialogSavesOnce)
{
    std::vector<std::string> after;
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS), Wait(10) } + PressAndRepeat(kEnter)
                  + Release(kEnter) + std::vector<Step> { Do([&](HeadlessBackend& d) { after = OpenDialogs(d); }) }),
        0);
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(WritesBeforeTheEnd(), 5) << "one save writes the five settings";
}

// A push button clicks when the held Space comes up, once.
TEST_F(KeyRepeat, HeldSpaceOnSaveClicksOnceWhenItComesUp)
{
    std::vector<std::string> held, after;
    int writesWhileHeld = -1;
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS), Wait(10) } + PressAndRepeat(kSpace)
                  + std::vector<Step> { Do([&](HeadlessBackend& d) {
                        held = OpenDialogs(d);
                        writesWhileHeld = WritesBeforeTheEnd();
                    }) }
                  + Release(kSpace) + std::vector<Step> { Do([&](HeadlessBackend& d) { after = OpenDialogs(d); }) }),
        0);
    EXPECT_EQ(held, std::vector<std::string> { "Colors" });
    EXPECT_EQ(writesWhileHeld, 0);
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(WritesBeforeTheEnd(), 5);
}

// The press belongs to the button that saw it go down: moving the focus
// away while Space is held takes the press away, and the release on the next
// button clicks nothing.
TEST_F(KeyRepeat, SpaceReleasedAfterTheFocusMovedClicksNothing)
{
    std::vector<std::string> after;
    bool onCancel = false;
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS), Wait(10),
                          [](HeadlessBackend& d) { d.pressKey(VK_SPACE, " "); }, Wait(10),
                          [](HeadlessBackend& d) { d.key(VK_TAB); }, Wait(10),
                          Do([&](HeadlessBackend&) { onCancel = WinQueryFocus(HWND_DESKTOP) == Control(DID_CANCEL); }) }
                  + Release(kSpace) + std::vector<Step> { Do([&](HeadlessBackend& d) { after = OpenDialogs(d); }) }),
        0);
    EXPECT_TRUE(onCancel);
    EXPECT_EQ(after, std::vector<std::string> { "Colors" });
    EXPECT_EQ(WritesBeforeTheEnd(), 0);
}

// A click on the check box restarts the clock with the border switched:
// held Space switches it once, when it comes up.
TEST_F(KeyRepeat, HeldSpaceOnThinBorderSwitchesItOnce)
{
    ULONG checkedWhileHeld = 2;
    std::vector<std::string> held, after;
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS), Wait(10),
                          Focus(IDC_THIN_BORDER) }
                  + PressAndRepeat(kSpace)
                  + std::vector<Step> { Do([&](HeadlessBackend& d) {
                        held = OpenDialogs(d);
                        checkedWhileHeld = LONGFROMMR(WinSendMsg(Control(IDC_THIN_BORDER), BM_QUERYCHECK, 0, 0));
                    }) }
                  + Release(kSpace) + std::vector<Step> { Do([&](HeadlessBackend& d) { after = OpenDialogs(d); }) }),
        0);
    EXPECT_EQ(held, std::vector<std::string> { "Colors" });
    EXPECT_EQ(checkedWhileHeld, 0u);
    EXPECT_TRUE(after.empty()) << "the restart ends the dialogs";
    EXPECT_EQ(app.starts().size(), 2u) << "one restart";
    EXPECT_EQ(ClockSettings.putInBorder, 1u);
}

// "Help" opens the format help over the format dialog; held Enter or Escape
// must neither close the help nor, once it is closed, act on the dialog below.
TEST_F(KeyRepeat, HeldEnterOnFormatHelpOpensTheHelpOnce)
{
    std::vector<std::string> held, released;
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_INFO), Wait(10), Focus(IDC_HELP) }
                  + PressAndRepeat(kEnter) + std::vector<Step> { Do([&](HeadlessBackend& d) { held = OpenDialogs(d); }) }
                  + Release(kEnter) + std::vector<Step> { Do([&](HeadlessBackend& d) { released = OpenDialogs(d); }) }),
        0);
    const std::vector<std::string> both { "Select Displayed Information", "Selected Information Help" };
    EXPECT_EQ(held, both);
    EXPECT_EQ(released, both);
    EXPECT_EQ(Calls("WinDlgBox"), 3) << "the menu, the format dialog and its help, once each";
}

TEST_F(KeyRepeat, HeldEscapeClosesTheFormatHelpAndNotTheDialogBelow)
{
    std::vector<std::string> held, released;
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_INFO), Wait(10), Click(IDC_HELP), Wait(10) }
                  + PressAndRepeat(kEscape) + std::vector<Step> { Do([&](HeadlessBackend& d) { held = OpenDialogs(d); }) }
                  + Release(kEscape) + std::vector<Step> { Do([&](HeadlessBackend& d) { released = OpenDialogs(d); }) }),
        0);
    EXPECT_EQ(held, std::vector<std::string> { "Select Displayed Information" });
    EXPECT_EQ(released, std::vector<std::string> { "Select Displayed Information" });
}

TEST_F(KeyRepeat, HeldArrowMovesTheValueSetSelectionOnEveryRepeat)
{
    const LONG blue = CLR_BLUE; // cell (1, 1)
    app.store("FOREGROUND", &blue, 4);
    ULONG selected = 0;
    const HeldKey right { VK_RIGHT, "" };
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_COLORS), Wait(10), Focus(IDC_FG_SET) }
                  + PressAndRepeat(right) + Release(right)
                  + std::vector<Step> { Do([&](HeadlessBackend&) {
                        selected = LONGFROMMR(WinSendMsg(Control(IDC_FG_SET), VM_QUERYSELECTEDITEM, 0, 0));
                    }) }),
        0);
    EXPECT_EQ(selected & 0xFFFF, 1u) << "row";
    EXPECT_EQ(selected >> 16, 1u + 1 + kRepeats) << "column: the press and every repeat move one cell";
    EXPECT_EQ(ClockSettings.foregroundColor, CLR_PALEGRAY) << "cell (1, 7)";
}

TEST_F(KeyRepeat, HeldLetterTypesIntoTheEntryFieldOnEveryRepeat)
{
    const HeldKey x { 0, "x" };
    char text[FORMAT_TEXT_SIZE] = {};
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), OpenMenu(), Click(IDC_MENU_INFO), Wait(10),
                          [](HeadlessBackend& d) { d.key(VK_END); }, Wait(10) }
                  + PressAndRepeat(x) + Release(x)
                  + std::vector<Step> { Do([&](HeadlessBackend&) {
                        WinQueryWindowText(Control(IDC_FORMAT_ENTRY), sizeof text, text);
                    }) }),
        0);
    EXPECT_EQ(std::string(text), std::string(ClockSettings.formatText) + std::string(1 + kRepeats, 'x'));
}

} // namespace
} // namespace zorvik_test
