// The dialogs' keyboard as a user walks it: Tab and Backtab from tab stop to
// tab stop in template order, the arrow keys only inside the focus's group
// (wrapping there, never into the next group or a value set), the value sets
// and the entry field keeping the arrows they use; and the heavy default rim
// on the focused push button, or on the template's default button while the
// focus is elsewhere, which is also what Enter presses.
#include <gtest/gtest.h>

#include <cstdint>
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

// The id of the focus when it is a control of the active dialog, else 0.
ULONG FocusId()
{
    const HWND focus = WinQueryFocus(HWND_DESKTOP);
    if (focus == NULLHANDLE || WinQueryWindow(focus, QW_PARENT) != Dialog())
        return 0;
    return WinQueryWindowUShort(focus, QWS_ID);
}

std::vector<Step> OpenMenuDialog() { return { Wait(10), OpenMenu(), Wait(10) }; }
std::vector<Step> OpenFromMenu(ULONG button) { return { Wait(10), OpenMenu(), Click(button), Wait(10) }; }
std::vector<Step> OpenFormatHelp() { return OpenFromMenu(IDC_MENU_INFO) + std::vector<Step> { Click(IDC_HELP), Wait(10) }; }

struct Move {
    USHORT vk;
    ULONG focus; // where the focus is after the key
};

struct WalkCase {
    const char* name;
    std::vector<Step> open;
    ULONG first; // the focus as the dialog opens
    std::vector<Move> walk;
};

class DialogWalk : public ::testing::TestWithParam<WalkCase> { };

TEST_P(DialogWalk, TabGoesFromTabStopToTabStopAndArrowsStayInTheGroup)
{
    const WalkCase& c = GetParam();
    HeadlessApp app;
    std::vector<ULONG> seen;
    std::vector<Step> steps = c.open;
    steps.push_back(Do([&](HeadlessBackend&) { seen.push_back(FocusId()); }));
    for (const Move& m : c.walk) {
        steps.push_back(Key(m.vk));
        steps.push_back(Wait(10));
        steps.push_back(Do([&](HeadlessBackend&) { seen.push_back(FocusId()); }));
    }
    ASSERT_EQ(app.run(steps), 0);
    std::vector<ULONG> expected { c.first };
    for (const Move& m : c.walk)
        expected.push_back(m.focus);
    EXPECT_EQ(seen, expected);
}

// The groups of the templates: the menu's six buttons are one group (the
// bitmap another); the Colours dialog's "~Save" and "~Cancel" (with the
// frame) one, "Thin Border" with the texts and the icon another, each value
// set one of its own; the format dialog's entry field alone, its three
// buttons one; the information dialogs' one button shares its group with a
// text line only.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogWalk,
    ::testing::Values(
        WalkCase { "Menu", OpenMenuDialog(), IDC_MENU_COLORS,
            { { VK_RIGHT, IDC_MENU_INFO }, { VK_RIGHT, IDC_MENU_ABOUT }, { VK_DOWN, IDC_MENU_CLOSE },
                { VK_RIGHT, IDC_HELP }, { VK_RIGHT, IDC_MENU_CANCEL }, { VK_RIGHT, IDC_MENU_COLORS },
                { VK_LEFT, IDC_MENU_CANCEL }, { VK_UP, IDC_HELP }, { VK_TAB, IDC_MENU_CANCEL },
                { VK_TAB, IDC_MENU_COLORS }, { VK_BACKTAB, IDC_MENU_CANCEL }, { VK_BACKTAB, IDC_HELP } } },
        WalkCase { "Colors", OpenFromMenu(IDC_MENU_COLORS), IDC_SAVE,
            { { VK_RIGHT, DID_CANCEL }, { VK_RIGHT, IDC_SAVE }, { VK_LEFT, DID_CANCEL }, { VK_DOWN, IDC_SAVE },
                { VK_UP, DID_CANCEL }, { VK_TAB, IDC_THIN_BORDER }, { VK_RIGHT, IDC_THIN_BORDER },
                { VK_DOWN, IDC_THIN_BORDER }, { VK_LEFT, IDC_THIN_BORDER }, { VK_UP, IDC_THIN_BORDER },
                { VK_TAB, IDC_FG_SET }, { VK_DOWN, IDC_FG_SET }, { VK_RIGHT, IDC_FG_SET }, { VK_TAB, IDC_BG_SET },
                { VK_UP, IDC_BG_SET }, { VK_TAB, IDC_SAVE }, { VK_BACKTAB, IDC_BG_SET },
                { VK_BACKTAB, IDC_FG_SET }, { VK_BACKTAB, IDC_THIN_BORDER }, { VK_BACKTAB, DID_CANCEL },
                { VK_BACKTAB, IDC_SAVE } } },
        WalkCase { "Format", OpenFromMenu(IDC_MENU_INFO), IDC_FORMAT_ENTRY,
            { { VK_UP, IDC_FORMAT_ENTRY }, { VK_DOWN, IDC_FORMAT_ENTRY }, { VK_LEFT, IDC_FORMAT_ENTRY },
                { VK_TAB, DID_OK }, { VK_RIGHT, IDC_FORMAT_CANCEL }, { VK_RIGHT, IDC_HELP }, { VK_RIGHT, DID_OK },
                { VK_LEFT, IDC_HELP }, { VK_TAB, IDC_FORMAT_ENTRY }, { VK_BACKTAB, IDC_HELP },
                { VK_BACKTAB, IDC_FORMAT_CANCEL }, { VK_BACKTAB, DID_OK }, { VK_BACKTAB, IDC_FORMAT_ENTRY } } },
        WalkCase { "About", OpenFromMenu(IDC_MENU_ABOUT), DID_OK,
            { { VK_RIGHT, DID_OK }, { VK_UP, DID_OK }, { VK_TAB, DID_OK }, { VK_BACKTAB, DID_OK } } },
        WalkCase { "Help", OpenFromMenu(IDC_HELP), DID_OK,
            { { VK_LEFT, DID_OK }, { VK_DOWN, DID_OK }, { VK_TAB, DID_OK }, { VK_BACKTAB, DID_OK } } },
        WalkCase { "FormatHelp", OpenFormatHelp(), DID_OK,
            { { VK_RIGHT, DID_OK }, { VK_UP, DID_OK }, { VK_TAB, DID_OK }, { VK_BACKTAB, DID_OK } } }),
    CaseName);

// ------------------------------------------------------- default emphasis
// The heavy rim is a second black frame inside the button's outline: the
// pel one in from its top-left corner is black with it, white (the raised
// edge) without.
bool ShowsDefaultRim(HeadlessBackend& d, ULONG id)
{
    const pm::DevicePoint p = ScreenPoint(Control(id), 1, 1);
    return d.pixelAt(p.x, p.y) == 0xFF000000;
}

struct EmphasisCase {
    const char* name;
    std::vector<Step> open;
    std::vector<ULONG> buttons; // the dialog's push buttons
    ULONG focus;                // given the focus before anything is looked at
    ULONG rim;                  // the one button with the rim; 0: none
    ULONG pressed;              // the command that Enter posts; 0: none
};

class DefaultEmphasis : public ::testing::TestWithParam<EmphasisCase> { };

TEST_P(DefaultEmphasis, FollowsTheFocusedPushButtonAndEnterPressesIt)
{
    const EmphasisCase& c = GetParam();
    HeadlessApp app;
    app.trace(true);
    std::vector<ULONG> rims;
    std::size_t enterAt = 0;
    ASSERT_EQ(app.run(c.open
                  + std::vector<Step> {
                      Do([&](HeadlessBackend&) { ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Control(c.focus))); }),
                      Wait(10),
                      Do([&](HeadlessBackend& d) {
                          for (ULONG id : c.buttons)
                              if (ShowsDefaultRim(d, id))
                                  rims.push_back(id);
                          enterAt = app.traceRecords().size();
                      }),
                      Key(VK_NEWLINE), Wait(10) }),
        0);
    EXPECT_EQ(rims, c.rim ? std::vector<ULONG> { c.rim } : std::vector<ULONG> {});

    const Records afterEnter = Records(app.traceRecords()).subspan(enterAt);
    const auto commands = Select(afterEnter, IsPosted(WM_COMMAND));
    if (!c.pressed) {
        EXPECT_TRUE(commands.empty()) << Describe(commands.front());
        return;
    }
    // A key pressed it: the pointer had nothing to do with it.
    const TraceLine pressed[] = {
        { POSTED, nullptr, WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(static_cast<USHORT>(c.pressed)),
            MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE) },
    };
    EXPECT_TRUE(MatchesSequence(commands, pressed, Tail::Any));
}

// The format dialog opens with the focus on the entry field: "Ok", its
// default button, shows the rim until a push button takes the focus.
INSTANTIATE_TEST_SUITE_P(Dialogs, DefaultEmphasis,
    ::testing::Values(
        EmphasisCase { "FormatEntryField", OpenFromMenu(IDC_MENU_INFO), { DID_OK, IDC_FORMAT_CANCEL, IDC_HELP },
            IDC_FORMAT_ENTRY, DID_OK, DID_OK },
        EmphasisCase { "FormatOk", OpenFromMenu(IDC_MENU_INFO), { DID_OK, IDC_FORMAT_CANCEL, IDC_HELP }, DID_OK,
            DID_OK, DID_OK },
        EmphasisCase { "FormatCancel", OpenFromMenu(IDC_MENU_INFO), { DID_OK, IDC_FORMAT_CANCEL, IDC_HELP },
            IDC_FORMAT_CANCEL, IDC_FORMAT_CANCEL, IDC_FORMAT_CANCEL },
        EmphasisCase { "FormatHelp", OpenFromMenu(IDC_MENU_INFO), { DID_OK, IDC_FORMAT_CANCEL, IDC_HELP }, IDC_HELP,
            IDC_HELP, IDC_HELP },
        // No default button: away from the buttons, nothing has the rim and
        // Enter presses nothing.
        EmphasisCase { "ColorsSave", OpenFromMenu(IDC_MENU_COLORS), { IDC_SAVE, DID_CANCEL }, IDC_SAVE, IDC_SAVE,
            IDC_SAVE },
        EmphasisCase { "ColorsCancel", OpenFromMenu(IDC_MENU_COLORS), { IDC_SAVE, DID_CANCEL }, DID_CANCEL,
            DID_CANCEL, DID_CANCEL },
        EmphasisCase { "ColorsCheckBox", OpenFromMenu(IDC_MENU_COLORS), { IDC_SAVE, DID_CANCEL }, IDC_THIN_BORDER,
            0, 0 },
        EmphasisCase { "ColorsValueSet", OpenFromMenu(IDC_MENU_COLORS), { IDC_SAVE, DID_CANCEL }, IDC_BG_SET, 0, 0 },
        EmphasisCase { "MenuAbout", OpenMenuDialog(),
            { IDC_MENU_COLORS, IDC_MENU_INFO, IDC_MENU_ABOUT, IDC_MENU_CLOSE, IDC_HELP, IDC_MENU_CANCEL },
            IDC_MENU_ABOUT, IDC_MENU_ABOUT, IDC_MENU_ABOUT },
        EmphasisCase { "About", OpenFromMenu(IDC_MENU_ABOUT), { DID_OK }, DID_OK, DID_OK, DID_OK },
        EmphasisCase { "Help", OpenFromMenu(IDC_HELP), { DID_OK }, DID_OK, DID_OK, DID_OK }),
    CaseName);

// The rim moves with the keyboard too, and the button that loses it is
// drawn again without it.
TEST(DefaultEmphasisWalk, MovesAlongTheButtonRowAndBackToTheDefaultButton)
{
    HeadlessApp app;
    const std::vector<ULONG> buttons { DID_OK, IDC_FORMAT_CANCEL, IDC_HELP };
    std::vector<std::vector<ULONG>> seen;
    const Step look = Do([&](HeadlessBackend& d) {
        std::vector<ULONG> rims;
        for (ULONG id : buttons)
            if (ShowsDefaultRim(d, id))
                rims.push_back(id);
        seen.push_back(rims);
    });
    ASSERT_EQ(app.run(OpenFromMenu(IDC_MENU_INFO)
                  + std::vector<Step> { look, Key(VK_BACKTAB), Wait(10), look, Key(VK_LEFT), Wait(10), look,
                      Key(VK_LEFT), Wait(10), look, Key(VK_BACKTAB), Wait(10), look }),
        0);
    const std::vector<std::vector<ULONG>> expected {
        { DID_OK },            // the entry field has the focus
        { IDC_HELP },          // Backtab: "Help"
        { IDC_FORMAT_CANCEL }, // Left: "Cancel"
        { DID_OK },            // Left: "Ok"
        { DID_OK },            // Backtab: the entry field again
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace zorvik_test
