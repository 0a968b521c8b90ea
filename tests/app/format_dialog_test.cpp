// The display-format dialog on the headless desktop: opened from the
// Selection menu's "Info...", edited through its entry field, ended with
// "Ok", Enter, Escape or "Cancel", with its help on top.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/zorvik.h"
#include "pm/drawing.h"
#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"
#include "support/trace.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

// Three bytes for kEuro and two for kEacute: the 150-byte cases below reckon with these lengths,
// so another character put here must keep its byte count.
const std::string kEuro = "\xE2\x82\xAC";
const std::string kEacute = "\xC3\xA9";
// The format a test meets when it stores none, as OkWithTheTextUnchangedStillRefitsTheFrame does.
const std::string kDefault = "%A, %B %d, at %I:%M:%S%p";

// Goes through the active window, so it finds the field only while the format dialog is on top.
// Call it inside a step, not while the list of steps is being built.
HWND Entry() { return WinWindowFromID(WinQueryActiveWindow(HWND_DESKTOP), IDC_FORMAT_ENTRY); }

// The buffer is far larger than the 150 bytes the field may hold, so a field that took too much
// would show it here instead of being cut to a passing length.
std::string EntryText()
{
    char text[512] = {};
    WinQueryWindowText(Entry(), sizeof text, text);
    return text;
}

// The letter goes as the key's text with virtual key 0, and KC_CTRL makes it a command: 'a'
// selects all, 'v' pastes.
Step Ctrl(char letter) { return [=](HeadlessBackend& d) { d.key(0, std::string(1, letter), KC_CTRL); }; }
Step Type(std::string text) { return [text](HeadlessBackend& d) { d.typeText(text); }; }

// Button 1 on the clock, then "Info...".
std::vector<Step> OpenFormatDialog()
{
    return { Wait(10), OpenMenu(), Click(IDC_MENU_INFO), Wait(10) };
}

class Format : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored before any run, since the clock reads its profile when it starts. The 8 bytes are
        // the two LONGs of the POINTL.
        const POINTL position { 200, 300 };
        app.store("POSITION", &position, 8);
    }
    // The settings record as it stands.
    static std::string FormatText() { return ClockSettings.formatText; }
    // Calls of the program named `name` made after the last call named
    // `after`.
    int CallsAfter(const std::string& after, const std::string& name) const
    {
        // Needs app.trace(true) before the run. Inside a step it counts only what has been
        // recorded so far, which lets a test look before the writes at the end of the session.
        return Count(AfterLast(app.traceRecords(), IsCall(after)), IsCall(name));
    }
    // One profile serves the whole test: a second app.run() in the same test starts from what the
    // first one saved.
    HeadlessApp app;
};

TEST_F(Format, AStoredFormatOfOneHundredFiftyCharactersIsShownWhole)
{
    std::string longFormat;
    // Six bytes a turn, so 25 turns give exactly 150 and the resize below cuts nothing; it matters
    // only if the repeated piece changes length.
    while (longFormat.size() < 150)
        longFormat += "%H:%M ";
    longFormat.resize(150);
    app.storeFormat(longFormat);
    std::vector<std::string> open;
    std::string shown;
    bool focused = false;
    const std::string shot = ::testing::TempDir() + "zorvik-format.png";
    bool written = false;
    ASSERT_EQ(app.run(OpenFormatDialog()
                  + std::vector<Step> { Do([&](HeadlessBackend& d) {
                        // The windows exist only while the program runs, so everything is copied
                        // out here and compared after the run has ended.
                        open = OpenDialogs(d);
                        shown = EntryText();
                        focused = WinQueryFocus(HWND_DESKTOP) == Entry();
                        written = d.writePng(shot);
                    }),
                      Key(VK_ESC) }),
        0);
    EXPECT_EQ(open, std::vector<std::string> { "Select Displayed Information" }) << "the menu must be gone";
    EXPECT_EQ(shown, longFormat);
    EXPECT_TRUE(focused) << "the entry field, the first tab stop, has the focus";
    EXPECT_TRUE(written);
}

// The field takes 150 bytes at most, typed or pasted, and never half a
// character: "Ok" then stores whole characters and the terminator.
struct LimitCase {
    const char* name;
    std::string stored;
    std::string clipboard; // pasted with Ctrl+V when not empty
    std::string typed;
    std::string expected;
};

class FormatLimit : public Format, public ::testing::WithParamInterface<LimitCase> { };

TEST_P(FormatLimit, NoMoreThanOneHundredFiftyBytesAndNoSplitCharacter)
{
    const LimitCase& c = GetParam();
    app.storeFormat(c.stored);
    // With the caret at the end, whatever is pasted or typed is added behind the stored text,
    // which the byte counts of the cases rely on.
    std::vector<Step> edit { Key(VK_END) };
    if (!c.clipboard.empty())
        edit.push_back(Do([&](HeadlessBackend& d) { d.setClipboardText(c.clipboard, false); }));
    // A step of its own after the one that fills the clipboard, so that the paste finds the text
    // already there.
    if (!c.clipboard.empty())
        edit.push_back(Ctrl('v'));
    if (!c.typed.empty())
        edit.push_back(Type(c.typed));
    edit.push_back(Click(DID_OK));
    std::string after;
    ASSERT_EQ(app.run(OpenFormatDialog() + edit + std::vector<Step> { Do([&](HeadlessBackend&) { after = FormatText(); }) }),
        0);
    EXPECT_EQ(after, c.expected);
    EXPECT_LE(after.size(), 150u);
}

// From 147 bytes, "bcd" fills the field and "e" is refused. From 148, the euro would make 151 and
// is refused, the two bytes of the e-acute make 150, and "z" no longer fits. The paste stops at
// 146 + 2 = 148 because the euro would pass the limit; the "z" behind it is not taken, though
// alone it would fit.
INSTANTIATE_TEST_SUITE_P(Entry, FormatLimit,
    ::testing::Values(LimitCase { "TypedUpToTheLimit", std::string(147, 'a'), "", "bcde", std::string(147, 'a') + "bcd" },
        LimitCase { "TypedCharacterThatDoesNotFit", std::string(148, 'a'), "", kEuro + kEacute + "z",
            std::string(148, 'a') + kEacute },
        LimitCase { "PasteCutBeforeAMultiByteCharacter", std::string(146, 'a'), "xy" + kEuro + "z", "",
            std::string(146, 'a') + "xy" },
        LimitCase { "PastedLineBreaksBecomeBlanks", "%H", "\n:%M\r\n", "", "%H :%M" }), CaseName);

// Insert toggles overtype, which still replaces whole characters when the
// field holds its 150 bytes; inserting there is refused.
struct OvertypeCase {
    const char* name;
    std::string stored;
    // These steps are built when the suite's values are made, before a fixture exists, so they may
    // use only the desktop handed to them and never capture an app.
    std::vector<Step> edit;
    std::string expected;
};

class FormatOvertype : public Format, public ::testing::WithParamInterface<OvertypeCase> { };

TEST_P(FormatOvertype, WorksAtTheLimitWhereInsertingDoesNot)
{
    const OvertypeCase& c = GetParam();
    app.storeFormat(c.stored);
    std::string after;
    ASSERT_EQ(app.run(OpenFormatDialog() + c.edit
                  + std::vector<Step> { Click(DID_OK), Do([&](HeadlessBackend&) { after = FormatText(); }) }),
        0);
    EXPECT_EQ(after, c.expected);
    EXPECT_LE(after.size(), 150u);
}

// In the second case 148 + 2 bytes are full and the caret stands before the e-acute. A euro over
// it would give 151 and is refused; "z" over it gives 149; an e-acute at the end would give 151
// again; "q" fills the last byte. In the third, "b" replaces an "a" and leaves 149, so after the
// switch back "c" goes in and "d" does not.
INSTANTIATE_TEST_SUITE_P(Entry, FormatOvertype,
    ::testing::Values(
        OvertypeCase { "OvertypeAtTheLimit", std::string(150, 'a'),
            { Key(VK_HOME), Type("b"), Key(VK_INSERT), Type("xy") }, "xy" + std::string(148, 'a') },
        OvertypeCase { "AWiderCharacterIsRefusedANarrowerOneFrees", std::string(148, 'a') + kEacute,
            { Key(VK_END), Key(VK_LEFT), Key(VK_INSERT), Type(kEuro), Type("z"), Type(kEacute), Type("q") },
            std::string(148, 'a') + "zq" },
        OvertypeCase { "InsertAgainAfterOvertype", std::string(149, 'a'),
            { Key(VK_HOME), Key(VK_INSERT), Type("b"), Key(VK_INSERT), Type("cd") }, "bc" + std::string(148, 'a') }),
    CaseName);

// A point of the entry field inside the character after `prefix`.
pm::DevicePoint InEntryAfter(const std::string& prefix)
{
    RECTL r {};
    WinQueryWindowRect(Entry(), &r);
    // The prefix is measured in the field's own font, so the point follows the font in use. This
    // holds only while the field shows its text from the first character, and the prefix must
    // match the text at the time of the click.
    return ScreenPoint(Entry(), 4 + pm::WindowFont(Entry()).measure(prefix) + 1, r.yTop / 2);
}

TEST_F(Format, ADoubleClickSelectsAWordAndShiftClickExtendsTheSelection)
{
    app.storeFormat("%H:%M and %S more");
    std::string after;
    // Both clicks fall in one step with no wait between them, so they count as a double click. The
    // point lies in the "n" of "and".
    const auto twice = Do([](HeadlessBackend& d) {
        d.click(1, InEntryAfter("%H:%M a"));
        d.click(1, InEntryAfter("%H:%M a"));
    });
    // The prefix already has "or" in place of "and", because this step runs after the typing. The
    // anchor is the caret behind "or" and the click lands at the "r" of "more", so " %S mo" is
    // selected and "!" replaces it, leaving "%H:%M or!re".
    const auto shiftClick = Do([](HeadlessBackend& d) { d.click(1, InEntryAfter("%H:%M or %S mo"), KC_SHIFT); });
    ASSERT_EQ(app.run(OpenFormatDialog()
                  + std::vector<Step> { twice, Type("or"), Wait(1000), shiftClick, Type("!"), Click(DID_OK),
                      Do([&](HeadlessBackend&) { after = FormatText(); }) }),
        0);
    EXPECT_EQ(after, "%H:%M or!re");
}

// The screenshot of the dialog as it opens: the caret before the first "%"
// stands in the white left of its ink, and the ink a pel or two clear of the
// sunken frame.
TEST_F(Format, TheCaretAtTheStartStandsClearOfTheFirstCharacter)
{
    std::vector<std::uint32_t> shown, hidden;
    pm::DevicePoint topLeft {};
    RECTL r {};
    const std::string shot = ::testing::TempDir() + "zorvik-format-caret.png";
    bool written = false;
    ASSERT_EQ(app.run(OpenFormatDialog()
                  + std::vector<Step> { Key(VK_HOME), Do([&](HeadlessBackend& d) {
                                            WinQueryWindowRect(Entry(), &r);
                                            topLeft = ScreenPoint(Entry(), 0, 0);
                                            // Two pictures half a second apart, one with the caret
                                            // and one in its blink's dark half. What differs
                                            // between them inside the field is the caret.
                                            shown = d.composite();
                                            written = d.writePng(shot);
                                        }),
                      Wait(500), Do([&](HeadlessBackend& d) { hidden = d.composite(); }), Key(VK_ESC) }),
        0);
    EXPECT_TRUE(written);
    ASSERT_FALSE(shown.empty());
    const int screenWidth = 1024;
    std::set<LONG> caret, ink;
    // Two pels are left out on each side, so the sunken frame is not counted as ink.
    for (LONG y = 2; y + 2 < r.yTop; ++y)
        for (LONG x = 2; x + 2 < r.xRight; ++x) {
            const std::size_t i = static_cast<std::size_t>(topLeft.y + y) * screenWidth + static_cast<std::size_t>(topLeft.x + x);
            // The caret is tested first, and ink is judged on the picture without it; otherwise
            // the caret's own column would count as ink. The mask drops the top byte, leaving the
            // colour to compare with white.
            if (shown[i] != hidden[i])
                caret.insert(x);
            else if ((hidden[i] & 0xFFFFFF) != 0xFFFFFF)
                ink.insert(x);
        }
    // The sets hold columns, not pels, so one entry means a bar one pel wide, however tall.
    ASSERT_EQ(caret.size(), 1u) << "the caret shows as a bar in " << shot;
    ASSERT_FALSE(ink.empty());
    EXPECT_LT(*caret.begin(), *ink.begin()) << "the caret is on the first character's ink in " << shot;
    // Columns 0 and 1 are the frame, so the first ink column less 2 is the count of white columns:
    // ink starting at column 4 leaves 2.
    EXPECT_GE(*ink.begin() - 2, 1) << "no white between the frame and the text";
    EXPECT_LE(*ink.begin() - 2, 4);
}

TEST_F(Format, OkWithTheTextUnchangedStillRefitsTheFrame)
{
    app.trace(true);
    // Each flag starts as the opposite of what is expected, so a step that never ran cannot pass.
    BOOL pendingAfterOk = FALSE, pendingAfterTick = TRUE;
    std::string after;
    ASSERT_EQ(app.run(OpenFormatDialog()
                  + std::vector<Step> { Click(DID_OK), Do([&](HeadlessBackend& d) {
                                            pendingAfterOk = resizePending;
                                            after = FormatText();
                                            EXPECT_TRUE(OpenDialogs(d).empty());
                                        }),
                      Wait(1000), Do([&](HeadlessBackend&) { pendingAfterTick = resizePending; }) }),
        0);
    EXPECT_EQ(after, kDefault);
    EXPECT_EQ(pendingAfterOk, TRUE);
    EXPECT_EQ(pendingAfterTick, FALSE) << "the next drawing takes the flag";
    EXPECT_GE(CallsAfter("WinDismissDlg", "WinSetWindowPos"), 1) << "the frame was refitted";
}

TEST_F(Format, OkWithAnEmptyFieldStoresAnEmptyFormatAndTheClockShrinksToNothing)
{
    app.storeFormat("%H:%M:%S and a long tail of text");
    // Not empty at first, since an empty string is the very result expected.
    std::string after = "unset";
    pm::DeviceRect before {}, frame {};
    ASSERT_EQ(app.run(std::vector<Step> { Wait(10), Do([&](HeadlessBackend&) { before = app.frameRect(); }) } + OpenFormatDialog()
                  + std::vector<Step> { Ctrl('a'), Key(VK_DELETE), Click(DID_OK), Wait(1000),
                      Do([&](HeadlessBackend&) {
                          after = FormatText();
                          frame = app.frameRect();
                      }) }),
        0);
    EXPECT_EQ(after, "");
    EXPECT_GT(before.width, 100);
    EXPECT_EQ(frame.width, 1); // an empty line, the frame kept at one pel
    // The profile holds the empty format: zeros all through.
    const auto stored = app.stored("SELECTINFO");
    ASSERT_TRUE(stored);
    // Checked before the bytes: an entry of the wrong length, even one of no bytes, would
    // otherwise pass the loop.
    ASSERT_EQ(stored->size(), FORMAT_TEXT_SIZE);
    for (std::byte b : *stored)
        EXPECT_EQ(b, std::byte { 0 });
}

struct CancelCase {
    const char* name;
    Step close;
};

class FormatCancel : public Format, public ::testing::WithParamInterface<CancelCase> { };

TEST_P(FormatCancel, LeavesTheFormatAndTheRefitAlone)
{
    app.storeFormat("%H:%M");
    std::string after;
    // TRUE at first, so the FALSE expected below must have been read from resizePending.
    BOOL pending = TRUE;
    std::vector<std::string> open;
    ASSERT_EQ(app.run(OpenFormatDialog()
                  + std::vector<Step> { Ctrl('a'), Type("changed"), GetParam().close, Wait(10),
                      Do([&](HeadlessBackend& d) {
                          after = FormatText();
                          pending = resizePending;
                          open = OpenDialogs(d);
                      }) }),
        0);
    EXPECT_EQ(after, "%H:%M");
    EXPECT_EQ(pending, FALSE);
    EXPECT_TRUE(open.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, FormatCancel,
    ::testing::Values(CancelCase { "Escape", Key(VK_ESC) }, CancelCase { "CancelButton", Click(IDC_FORMAT_CANCEL) }),
    CaseName);

TEST_F(Format, EnterInTheFieldActsAsOk)
{
    app.storeFormat("%H:%M");
    std::string after;
    BOOL pending = FALSE;
    std::vector<std::string> open { "unset" };
    ASSERT_EQ(app.run(OpenFormatDialog()
                  + std::vector<Step> { Key(VK_END), Type(":%S"), Key(VK_ENTER), Do([&](HeadlessBackend& d) {
                                            after = FormatText();
                                            pending = resizePending;
                                            open = OpenDialogs(d);
                                        }) }),
        0);
    EXPECT_EQ(after, "%H:%M:%S");
    EXPECT_EQ(pending, TRUE);
    EXPECT_TRUE(open.empty());
}

// Escape must close the help alone. "!" is then typed without a click or a key to place the caret,
// so it lands at the end only if both the focus and the caret came back.
TEST_F(Format, HelpOpensOnTopAndTheEditsAreStillThereAfterIt)
{
    app.storeFormat("%H:%M");
    std::vector<std::string> during, back;
    std::string textBack, after;
    ASSERT_EQ(app.run(OpenFormatDialog()
                  + std::vector<Step> { Key(VK_END), Type(" edited"), Click(IDC_HELP), Wait(10),
                      Do([&](HeadlessBackend& d) { during = OpenDialogs(d); }), Key(VK_ESC), Wait(10),
                      Do([&](HeadlessBackend& d) {
                          back = OpenDialogs(d);
                          textBack = EntryText();
                      }),
                      Type("!"), Click(DID_OK), Do([&](HeadlessBackend&) { after = FormatText(); }) }),
        0);
    EXPECT_EQ(during, (std::vector<std::string> { "Select Displayed Information", "Selected Information Help" }));
    EXPECT_EQ(back, std::vector<std::string> { "Select Displayed Information" });
    EXPECT_EQ(textBack, "%H:%M edited");
    EXPECT_EQ(after, "%H:%M edited!") << "typing goes on where it was left";
}

TEST_F(Format, TheNewFormatIsSavedAtTheEndAndComesBackAtTheNextStart)
{
    app.storeFormat(kDefault); // longer than the new one: nothing of it may stay behind
    app.trace(true);
    int writesBeforeClose = -1;
    ASSERT_EQ(app.run(OpenFormatDialog()
                  + std::vector<Step> { Ctrl('a'), Type("%H" + kEuro), Click(DID_OK), Wait(1000),
                      Do([&](HeadlessBackend&) { writesBeforeClose = CallsAfter("WinDismissDlg", "PrfWriteProfileData"); }) }),
        0);
    EXPECT_EQ(writesBeforeClose, 0) << "the dialog itself writes nothing";
    const auto stored = app.stored("SELECTINFO");
    ASSERT_TRUE(stored);
    // Starts as zeros all through; the five bytes of text go in front, so the comparison also
    // fails if any of the longer default's 24 bytes remain behind them.
    std::vector<std::byte> expected(FORMAT_TEXT_SIZE);
    const std::string text = "%H" + kEuro;
    std::memcpy(expected.data(), text.data(), text.size());
    EXPECT_EQ(*stored, expected);

    std::string shown;
    // A second start on the same profile, so the text shown can only have come from what the first
    // run saved.
    ASSERT_EQ(app.run(OpenFormatDialog() + std::vector<Step> { Do([&](HeadlessBackend&) { shown = EntryText(); }),
                                               Key(VK_ESC) }),
        0);
    EXPECT_EQ(shown, text);
}

} // namespace
} // namespace zorvik_test
