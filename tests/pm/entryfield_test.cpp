// The entry field on the headless desktop, without the clock program: editing
// keys, insert and overtype, selection by keys and mouse (double clicks and
// Shift+click among it), the byte limit with multi-byte text in UTF-8 and in
// a double-byte code page, the clipboard and what a paste is cleaned of, the
// caret's looks and its timer.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pm/drawing.h"
#include "pm/headless.h"
#include "pm/pm.h"
#include "support/case_name.h"
#include "support/platform_fixture.h"

namespace {

using pm::headless::HeadlessBackend;
using zorvik_test::PrintTo;

// What reached the field's owner: the keys that the field passed on.
std::vector<USHORT>* ownerKeys = nullptr;
// Counts the WM_TIMER messages that reach OwnerProc. SetUp does not reset it, so a test that reads
// it has to zero it first.
int ownerTicks = 0;

// Window procedure of the field's parent, which is its owner too. It notes a key and then hands it
// to the default procedure, so listening changes nothing in how the message is handled.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Key releases are left out, or a key sent through the desktop could be noted twice. A virtual
    // key is noted by its code from the high half of mp2, anything else by its character from the
    // low half: Tab enters the list as VK_TAB even when it carries "\t" as well.
    if (msg == WM_CHAR && ownerKeys && !(SHORT1FROMMP(mp1) & KC_KEYUP))
        ownerKeys->push_back((SHORT1FROMMP(mp1) & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : SHORT1FROMMP(mp2));
    if (msg == WM_TIMER)
        ++ownerTicks;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Selections and limits in these tests count bytes, so the lengths matter: in "a" + kEuro the
// boundaries are 0, 1 and 4, and 2 or 3 would lie inside the character.
const std::string kEuro = "\xE2\x82\xAC";    // 3 bytes
const std::string kEacute = "\xC3\xA9";      // 2 bytes
const std::string kGrin = "\xF0\x9F\x98\x80"; // 4 bytes, beyond the 16-bit WM_CHAR

// Fixture with one entry field inside an owner window that records what the field passes on. The
// helpers are public because the actions in the case tables are lambdas outside the class, working
// on an EntryField&. Some helpers send straight to the window procedure (Key, Char, Mouse), others
// go through the desktop and the queue (Type, ClickAt).
class EntryField : public zorvik_test::PlatformFixture<> {
protected:
    // The desktop's size is repeated as plain numbers in ClickAt (600) and Pixels (600 and 800),
    // so the three places must change together.
    explicit EntryField(double dpi = 96)
        : PlatformFixture({ 800, 600 }, dpi)
    {
    }
    void SetUp() override
    {
        PlatformFixture::SetUp();
        WinRegisterClass(hab, "Owner", OwnerProc, 0, 0);
        owner = WinCreateWindow(HWND_DESKTOP, "Owner", "", 0, 100, 100, 400, 100, NULLHANDLE, HWND_TOP, 1, nullptr,
            nullptr);
        // The owner window is both parent and owner here, which is what brings unhandled keys to
        // OwnerProc. ES_MARGIN makes the window larger than the 200 by 20 asked for, so tests take
        // its size from WinQueryWindowRect.
        field = WinCreateWindow(owner, WC_ENTRYFIELD, "", WS_VISIBLE | ES_AUTOSCROLL | ES_MARGIN, 20, 40, 200, 20,
            owner, HWND_TOP, 601, nullptr, nullptr);
        WinShowWindow(owner, TRUE);
        // Typed text and keys from the desktop go to the focus window, and the caret blinks only
        // there, so nearly every test depends on this.
        WinSetFocus(HWND_DESKTOP, field);
        // Set last, so that messages sent while the windows are created and shown leave no entries
        // in the list.
        ownerKeys = &passed;
    }
    void TearDown() override
    {
        // The list is a member of the fixture while OwnerProc is a free function. The pointer goes
        // first, so that messages during the teardown of the platform find nothing to write to.
        ownerKeys = nullptr;
        PlatformFixture::TearDown();
    }

public:

    // Calls the window procedure directly and returns its answer; the message queue and the window
    // manager's treatment of input are bypassed.
    MRESULT Send(ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) { return WinSendMsg(field, msg, mp1, mp2); }
    // A key press with a repeat count of one and no character; no release follows.
    void Key(USHORT vk, USHORT mods = 0) { Send(WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY | mods, 1), MPFROM2SHORT(0, vk)); }
    void Char(USHORT ch, USHORT mods = 0) { Send(WM_CHAR, MPFROM2SHORT(KC_CHAR | mods, 1), MPFROM2SHORT(ch, 0)); }
    // Types UTF-8 text one character at a time, as the queue delivers it.
    void Type(const std::string& utf8)
    {
        // The desktop puts the characters into the queue as input, and nothing reaches the field
        // until Pump dispatches them. Going this way lets the platform do the conversion from
        // UTF-8 to what WM_CHAR carries, which the code page tests need.
        desktop->typeText(utf8);
        Pump();
    }
    void SetText(const std::string& text)
    {
        WinSetWindowText(field, text.c_str());
    }
    std::string Text() const
    {
        // Far larger than the limits used in these tests, so a text that is too long shows up as
        // such and is not hidden by the buffer's own cut.
        char buffer[4096] = {};
        WinQueryWindowText(field, sizeof buffer, buffer);
        return buffer;
    }
    std::pair<int, int> Sel()
    {
        // The answer packs two byte offsets into one value, the lower one first. It does not tell
        // at which end the caret stands: Shift+Left from 3 to 1 reads as 1 and 3, the same as a
        // selection made to the right.
        const MRESULT r = Send(EM_QUERYSEL);
        return { SHORT1FROMMP(r), SHORT2FROMMP(r) };
    }
    void Limit(int bytes) { Send(EM_SETTEXTLIMIT, MPFROMSHORT(static_cast<USHORT>(bytes))); }
    void Select(int a, int b) { Send(EM_SETSEL, MPFROM2SHORT(static_cast<USHORT>(a), static_cast<USHORT>(b))); }
    // False means the clipboard proper, true the primary selection that the middle button pastes.
    // An empty optional means that there is no text, which is not the same as an empty string.
    std::optional<std::string> Clip(bool primary = false) { return desktop->clipboardText(primary); }
    void SetClip(const std::string& text, bool primary = false) { desktop->setClipboardText(text, primary); }
    // Mouse messages at x pels from the field's left edge.
    void Mouse(ULONG msg, LONG x) { Send(msg, MPFROM2SHORT(static_cast<USHORT>(x), 10)); }
    // A click of button 1 through the desktop and the queue, x pels from the
    // field's left edge, half way up.
    void ClickAt(LONG x, USHORT keys = 0)
    {
        // The point is built in the field's own coordinates and then mapped to the desktop's,
        // where y counts from the bottom. The headless click counts rows from the top, hence the
        // 600 - 1 - y: a point at y 150 is row 449.
        RECTL r {};
        WinQueryWindowRect(field, &r);
        POINTL p { x, r.yTop / 2 };
        WinMapWindowPoints(field, HWND_DESKTOP, &p, 1);
        desktop->click(1, { static_cast<int>(p.x), static_cast<int>(600 - 1 - p.y) }, keys);
        Pump();
    }
    // The x of the boundary after `prefix` of the field's text, and a point
    // inside the character that follows it.
    LONG BoundaryAfter(const std::string& prefix) { return kTextLeft + pm::WindowFont(field).measure(prefix); }
    // One pel to the right of the boundary, so the point belongs to the character after the prefix
    // and not to the one before. Like BoundaryAfter it measures from the start of the text, so it
    // holds only while the view is not scrolled.
    LONG Inside(const std::string& prefix) { return BoundaryAfter(prefix) + 1; }
    // Counted in pels at 96 dpi, where a line is one pel: 2 for the frame, 1 of white and 1 for
    // the caret make 4. On a denser display the text starts further in, so the helpers built on
    // this do not fit there.
    static constexpr LONG kTextLeft = 4; // the sunken frame, a pel of white and the caret's column
    LONG Width()
    {
        RECTL r {};
        WinQueryWindowRect(field, &r);
        return r.xRight;
    }

    // Runs the loop for ms of virtual time.
    void RunFor(pm::Millis ms)
    {
        // The end is a fixed moment of the virtual clock, so time that passes while messages are
        // handled is not added on top.
        const pm::Millis until = desktop->now() + ms;
        // The hook runs when the loop has nothing left to dispatch. It first moves the clock
        // towards the end, which makes timers due; they are dispatched, and only when the loop is
        // idle again at the end does it post WM_QUIT. An advance that stops short is simply asked
        // for again. The end is captured by value because RunFor returns without taking the hook
        // out.
        desktop->setIdleHook([until](HeadlessBackend& d) {
            if (d.now() < until) {
                d.advance(until - d.now());
            } else {
                // A null window posts to the thread's own queue. WM_QUIT makes WinGetMsg return
                // FALSE, which ends the loop below with the messages before it already dispatched.
                WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
                d.poke();
            }
        });
        QMSG qmsg {};
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
    }
    // The field's pixels on the screen.
    std::vector<std::uint32_t> Pixels()
    {
        // Painting that is still pending has to be done before the screen is read, or the picture
        // would show the field as it was before the last key.
        Pump();
        RECTL r {};
        WinQueryWindowRect(field, &r);
        // The top left pel of the field: y counts upwards, so the top row is yTop - 1 and not
        // yTop.
        POINTL p { 0, r.yTop - 1 };
        WinMapWindowPoints(field, HWND_DESKTOP, &p, 1);
        const auto screen = desktop->composite();
        std::vector<std::uint32_t> out;
        // The screen is one array of rows, 800 pels each, from the top down. With the field's top
        // at desktop y 162 its first row is 599 - 162 = 437. The result is stored the same way,
        // Width() pels to a row, so callers get the column of entry i as i modulo the width.
        for (LONG y = 0; y < r.yTop; ++y)
            for (LONG x = 0; x < r.xRight; ++x)
                out.push_back(screen[static_cast<std::size_t>(600 - 1 - p.y + y) * 800 + static_cast<std::size_t>(p.x + x)]);
        return out;
    }

    HWND owner = NULLHANDLE;
    HWND field = NULLHANDLE;
    std::vector<USHORT> passed;
};

// One editing case: the starting text, what is done to it, and the text and selection that must
// result. The selection is in bytes, lower end first, and equal ends mean a bare caret. The limit
// of 100 keeps cases that are not about it clear of the field's default of 32 bytes.
struct EditCase {
    const char* name;
    std::string start;
    std::function<void(EntryField&)> act;
    std::string text;
    std::pair<int, int> sel;
    int limit = 100;
};

class Editing : public EntryField, public ::testing::WithParamInterface<EditCase> { };

TEST_P(Editing, KeysChangeTextAndSelection)
{
    const EditCase& c = GetParam();
    // The limit comes before the text, because a text is cut to the limit that holds when it is
    // set. Setting the text leaves the caret at 0, where the action starts.
    Limit(c.limit);
    SetText(c.start);
    c.act(*this);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(Sel(), c.sel);
    // This covers keys that change nothing too: Backspace at the start of the text is still the
    // field's key and must not travel on.
    EXPECT_TRUE(passed.empty()) << "an editing key reached the dialog";
}

INSTANTIATE_TEST_SUITE_P(Keys, Editing,
    ::testing::Values(
        EditCase { "TypeIntoEmpty", "", [](EntryField& f) { f.Type("ab" + kEacute); }, "ab" + kEacute, { 4, 4 } },
        EditCase { "TextSetFromOutsideStartsAtTheLeft", "abc", [](EntryField&) {}, "abc", { 0, 0 } },
        EditCase { "BackspaceTakesAWholeCharacter", "a" + kEuro,
            [](EntryField& f) {
                // The text is 4 bytes long. End puts the caret at 4, and one Backspace takes the
                // last three bytes together, leaving the caret at 1.
                f.Key(VK_END);
                f.Key(VK_BACKSPACE);
            },
            "a", { 1, 1 } },
        EditCase { "BackspaceAtTheStartDoesNothing", "ab", [](EntryField& f) { f.Key(VK_BACKSPACE); }, "ab", { 0, 0 } },
        EditCase { "DeleteTakesTheNextCharacter", kEacute + "b",
            [](EntryField& f) {
                f.Key(VK_HOME);
                f.Key(VK_DELETE);
            },
            "b", { 0, 0 } },
        EditCase { "LeftStepsOverAMultiByteCharacter", "a" + kEuro,
            [](EntryField& f) {
                // Left goes from 4 to 1 in one step, so the "x" lands between the two characters
                // and the caret ends at 2.
                f.Key(VK_END);
                f.Key(VK_LEFT);
                f.Type("x");
            },
            "ax" + kEuro, { 2, 2 } },
        EditCase { "RightStopsAtTheEnd", "a",
            [](EntryField& f) {
                f.Key(VK_RIGHT);
                f.Key(VK_RIGHT);
            },
            "a", { 1, 1 } },
        EditCase { "ShiftLeftSelectsOneCharacter", "a" + kEacute,
            [](EntryField& f) {
                // The caret moves from 3 to 1 while the anchor stays at 3.
                f.Key(VK_END);
                f.Key(VK_LEFT, KC_SHIFT);
            },
            "a" + kEacute, { 1, 3 } },
        EditCase { "ShiftHomeThenTypingReplaces", "abc",
            [](EntryField& f) {
                // End and Left put the anchor at 2, Shift+Home selects 0 to 2, and the "Z" takes
                // the place of "ab" with the caret behind it.
                f.Key(VK_END);
                f.Key(VK_LEFT);
                f.Key(VK_HOME, KC_SHIFT);
                f.Type("Z");
            },
            "Zc", { 1, 1 } },
        EditCase { "ShiftEndThenDeleteClears", "abc",
            [](EntryField& f) {
                f.Key(VK_RIGHT);
                f.Key(VK_END, KC_SHIFT);
                f.Key(VK_DELETE);
            },
            "a", { 1, 1 } },
        EditCase { "ArrowWithoutShiftDropsTheSelection", "abc",
            [](EntryField& f) {
                // Left steps from the caret, which is at 3 after Shift+End, and so arrives at 2.
                // It does not jump to the start of the old selection, which would give 0.
                f.Key(VK_END, KC_SHIFT);
                f.Key(VK_LEFT);
            },
            "abc", { 2, 2 } },
        EditCase { "CtrlAThenBackspaceEmpties", "abc",
            [](EntryField& f) {
                // Ctrl+A comes here as the letter with KC_CTRL; the next case sends it as the
                // control character 0x01. The field has to take both for the same command.
                f.Char('a', KC_CTRL);
                f.Key(VK_BACKSPACE);
            },
            "", { 0, 0 } },
        EditCase { "CtrlAAsAControlCharacter", "abc", [](EntryField& f) { f.Char(0x01, KC_CTRL); }, "abc", { 0, 3 } },
        EditCase { "CtrlLeftAndRightStepByWords", "one two  three",
            [](EntryField& f) {
                // The words start at 0, 4 and 9 and the text ends at 14. Two steps left go to 9
                // and to 4; the step right goes back to 9, over both blanks, and not to the end of
                // "two" at 7.
                f.Key(VK_END);
                f.Key(VK_LEFT, KC_CTRL);
                f.Key(VK_LEFT, KC_CTRL);
                f.Key(VK_RIGHT, KC_CTRL);
            },
            "one two  three", { 9, 9 } },
        EditCase { "SetSelSnapsToCharacterStarts", kEacute + kEacute, [](EntryField& f) { f.Select(1, 3); },
            kEacute + kEacute, { 0, 2 } },
        EditCase { "SetSelBeyondTheEndStopsThere", "abc", [](EntryField& f) { f.Select(0, 0xFFFF); }, "abc",
            { 0, 3 } },
        EditCase { "PlainInsertChangesNothing", "ab", [](EntryField& f) { f.Key(VK_INSERT); }, "ab", { 0, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Insert toggles overtype, which replaces whole characters and still works
// at the limit, where inserting does not.
INSTANTIATE_TEST_SUITE_P(Overtype, Editing,
    ::testing::Values(
        EditCase { "InsertThenTypingOvertypes", "abc",
            [](EntryField& f) {
                // Each case here counts on starting in insert mode, so one press of Insert turns
                // overtyping on.
                f.Key(VK_INSERT);
                f.Type("XY");
            },
            "XYc", { 2, 2 } },
        EditCase { "InsertTwiceInsertsAgain", "abc",
            [](EntryField& f) {
                f.Key(VK_INSERT);
                f.Key(VK_INSERT);
                f.Type("X");
            },
            "Xabc", { 1, 1 } },
        EditCase { "ReplacesAWholeMultiByteCharacter", "a" + kEuro + "b",
            [](EntryField& f) {
                // The caret is at 1, before the three-byte character. One typed byte replaces all
                // three, so the text shrinks from 5 bytes to 3.
                f.Key(VK_RIGHT);
                f.Key(VK_INSERT);
                f.Type("x");
            },
            "axb", { 2, 2 } },
        EditCase { "AMultiByteCharacterOverASingleByteOne", "abc",
            [](EntryField& f) {
                // One character replaces one character, whatever their sizes: 2 bytes go over "a"
                // and 3 over "b", which puts the caret at 5 and leaves the "c" untouched.
                f.Key(VK_INSERT);
                f.Type(kEacute + kEuro);
            },
            kEacute + kEuro + "c", { 5, 5 } },
        EditCase { "AtTheEndItAppends", "ab",
            [](EntryField& f) {
                f.Key(VK_END);
                f.Key(VK_INSERT);
                f.Type("cd");
            },
            "abcd", { 4, 4 } },
        EditCase { "ASelectionIsReplacedWhole", "abcd",
            [](EntryField& f) {
                // The "X" stands for the selected "bc" alone. Overtyping does not go on to take
                // the "d" as well.
                f.Select(1, 3);
                f.Key(VK_INSERT);
                f.Type("X");
            },
            "aXd", { 2, 2 } },
        EditCase { "InsertingAtTheLimitIsRefused", "abc", [](EntryField& f) { f.Type("X"); }, "abc", { 0, 0 }, 3 },
        EditCase { "OvertypingAtTheLimitWorks", "abc",
            [](EntryField& f) {
                // "X" and "Y" replace "b" and "c" and the text stays at 3 bytes. At the end there
                // is nothing left to replace, so the "Z" would be a fourth byte and is refused.
                f.Key(VK_RIGHT);
                f.Key(VK_INSERT);
                f.Type("XYZ");
            },
            "aXY", { 3, 3 }, 3 },
        EditCase { "AWiderCharacterThatDoesNotFitIsRefused", "abc",
            [](EntryField& f) {
                // The new size counts: 3 - 1 + 2 = 4 bytes is over the limit of 3, so the "a"
                // stays.
                f.Key(VK_INSERT);
                f.Type(kEacute);
            },
            "abc", { 0, 0 }, 3 },
        EditCase { "AWiderCharacterThatFitsWithTheOldOneGone", "a" + kEacute,
            [](EntryField& f) {
                // 3 - 2 + 3 = 4 bytes, just the limit. Testing the room before taking away the old
                // character would wrongly refuse this.
                f.Key(VK_RIGHT);
                f.Key(VK_INSERT);
                f.Type(kEuro);
            },
            "a" + kEuro, { 4, 4 }, 4 },
        EditCase { "ANarrowerOneFreesRoom", kEuro + "b",
            [](EntryField& f) {
                // The text starts full at 4 bytes. The "x" over the three-byte character leaves 2,
                // and after switching back to inserting, "y" and "z" fill it up to 4 again.
                f.Key(VK_INSERT);
                f.Type("x");
                f.Key(VK_INSERT);
                f.Type("yz");
            },
            "xyzb", { 3, 3 }, 4 },
        EditCase { "ACharacterThatDoesNotFitLeavesTheSelection", "abc",
            [](EntryField& f) {
                // Replacing the one selected byte by two would make 4, over the limit of 3. The
                // check comes before the deletion, so a refused character costs neither the
                // selected text nor the selection.
                f.Select(0, 1);
                f.Type(kEacute);
            },
            "abc", { 0, 1 }, 3 }),
    [](const auto& info) { return std::string(info.param.name); });

// Button 1 through the desktop: a double click selects a word or a run of
// blanks, Shift+click extends from the anchor.
INSTANTIATE_TEST_SUITE_P(Mouse, Editing,
    ::testing::Values(
        EditCase { "DoubleClickSelectsAWord", "one two  three",
            [](EntryField& f) {
                // No virtual time passes between the two clicks and they hit the same point, so
                // the second press arrives as a double click. The point is in the "w", and the
                // word reaches from 4 to 7.
                f.ClickAt(f.Inside("one t"));
                f.ClickAt(f.Inside("one t"));
            },
            "one two  three", { 4, 7 } },
        EditCase { "DoubleClickOnBlanksSelectsTheRun", "one two  three",
            [](EntryField& f) {
                // The point is on the first of the two blanks at 7 and 8; the run is selected as a
                // word would be, without the letters beside it.
                f.ClickAt(f.Inside("one two"));
                f.ClickAt(f.Inside("one two"));
            },
            "one two  three", { 7, 9 } },
        EditCase { "DoubleClickOnTheFirstCharacter", "one two",
            [](EntryField& f) {
                f.ClickAt(f.Inside(""));
                f.ClickAt(f.Inside(""));
            },
            "one two", { 0, 3 } },
        EditCase { "DoubleClickPastTheEndTakesTheLastWord", "one two",
            [](EntryField& f) {
                // Six pels in from the right edge is inside the frame but well past this short
                // text.
                f.ClickAt(f.Width() - 6);
                f.ClickAt(f.Width() - 6);
            },
            "one two", { 4, 7 } },
        EditCase { "DoubleClickOnAMultiByteWord", "ab" + kEuro + kEacute + " c",
            [](EntryField& f) {
                // Characters of several bytes belong to the word like letters: 2 + 3 + 2 bytes
                // make the selection end at 7, before the blank.
                f.ClickAt(f.Inside("ab"));
                f.ClickAt(f.Inside("ab"));
            },
            "ab" + kEuro + kEacute + " c", { 0, 7 } },
        EditCase { "DoubleClickThenTypingReplacesTheWord", "one two three",
            [](EntryField& f) {
                // The double click selects 4 to 7, and the typed "2" replaces that, leaving the
                // caret at 5.
                f.ClickAt(f.Inside("one "));
                f.ClickAt(f.Inside("one "));
                f.Type("2");
            },
            "one 2 three", { 5, 5 } },
        EditCase { "TwoSlowClicksOnlyPlaceTheCaret", "one two",
            [](EntryField& f) {
                f.ClickAt(f.BoundaryAfter("one t"));
                // One millisecond more than the double click time, since a press at exactly that
                // time still counts as a double click.
                f.RunFor(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME) + 1);
                f.ClickAt(f.BoundaryAfter("one t"));
            },
            "one two", { 5, 5 } },
        EditCase { "ShiftClickExtendsFromTheAnchor", "abcdef",
            [](EntryField& f) {
                // The plain click sets the anchor at 2 and the Shift+click moves the other end to
                // 5. The second of virtual time in between separates the presses in time as well
                // as in place.
                f.ClickAt(f.BoundaryAfter("ab"));
                f.RunFor(1000);
                f.ClickAt(f.BoundaryAfter("abcde"), KC_SHIFT);
            },
            "abcdef", { 2, 5 } },
        EditCase { "ShiftClickAgainKeepsTheAnchor", "abcdef",
            [](EntryField& f) {
                // The anchor stays at 2 through both Shift+clicks. The last one, at 1, gives 1 to
                // 2; had the anchor moved along, the old end at 5 would show in the result.
                f.ClickAt(f.BoundaryAfter("ab"));
                f.RunFor(1000);
                f.ClickAt(f.BoundaryAfter("abcde"), KC_SHIFT);
                f.RunFor(1000);
                f.ClickAt(f.BoundaryAfter("a"), KC_SHIFT);
            },
            "abcdef", { 1, 2 } },
        EditCase { "ShiftClickExtendsAKeyboardSelection", "a" + kEuro + "cdef",
            [](EntryField& f) {
                // The keys leave the anchor at 1 and the caret at 4. The Shift+click keeps that
                // anchor and moves the caret to 6, so keys and mouse share one selection state.
                f.Key(VK_RIGHT);
                f.Key(VK_RIGHT, KC_SHIFT);
                f.ClickAt(f.BoundaryAfter("a" + kEuro + "cd"), KC_SHIFT);
            },
            "a" + kEuro + "cdef", { 1, 6 } },
        EditCase { "AClickWithoutShiftDropsTheSelection", "abcdef",
            [](EntryField& f) {
                f.Key(VK_END, KC_SHIFT);
                f.ClickAt(f.BoundaryAfter("abc"));
            },
            "abcdef", { 3, 3 } }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a double-byte code page
// GBK: lead bytes 0x81-0xFE, trail bytes 0x40-0xFE, so a trail byte can
// look like an ASCII letter ("\x81\x41" is one character, not a byte and an
// "A"). The test makes the locale itself (glibc's localedef and the locales
// package's sources) in a folder of its own and uses it for LC_CTYPE only.
const std::string kZhong = "\xD6\xD0"; // U+4E2D
const std::string kWen = "\xCE\xC4";   // U+6587
const std::string kShang = "\x81\x41"; // U+4E04, its trail byte an "A"

// Editing cases in a GBK locale. The locale is built once for the suite and is state of the whole
// process (LC_CTYPE and LOCPATH), so it is put in place before the first case and taken away after
// the last.
class DoubleByte : public Editing {
protected:
    // No assertion here: a step that fails returns early and leaves made false, and SetUp then
    // reports it for each case.
    static void SetUpTestSuite()
    {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/zorvik-gbk-XXXXXX";
        if (!mkdtemp(folder))
            return;
        // Noted before localedef runs, so that the folder is removed at the end even if making the
        // locale fails.
        localeFolder = folder;
        // The slash in the output path makes localedef write a directory there instead of adding
        // to the system's locale archive, which would need more rights.
        const std::string make = "localedef -i zh_CN -f GBK " + localeFolder + "/zh_CN.GBK >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return;
        // glibc looks in LOCPATH when a locale is loaded, so this has to come before setlocale.
        setenv("LOCPATH", localeFolder.c_str(), 1);
        made = std::setlocale(LC_CTYPE, "zh_CN.GBK") != nullptr;
    }
    static void TearDownTestSuite()
    {
        // The locale is left before its files are deleted.
        std::setlocale(LC_CTYPE, "C");
        unsetenv("LOCPATH");
        if (!localeFolder.empty())
            std::filesystem::remove_all(localeFolder);
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no case is judged in the
        // wrong code page.
        ASSERT_TRUE(made) << "could not make the zh_CN.GBK locale with localedef (the locales package)";
        // The platform sees a double-byte code page: the lead bytes are there.
        char ranges[16] = {};
        // All zeros asks for the current country and code page. The answer is a list of pairs,
        // first and last lead byte, so the first two bytes are the range compared below. The casts
        // are needed because a plain char may be signed, and 0x81 would then be negative.
        const COUNTRYCODE here {};
        ASSERT_EQ(DosQueryDBCSEnv(sizeof ranges, &here, ranges), NO_ERROR);
        ASSERT_EQ(static_cast<unsigned char>(ranges[0]), 0x81);
        ASSERT_EQ(static_cast<unsigned char>(ranges[1]), 0xFE);
        // The field is created only after the code page has been checked, so it sees double bytes
        // from the start.
        Editing::SetUp();
    }
    static inline std::string localeFolder;
    static inline bool made = false;
};

// The body of the Editing test has to be repeated, because a TEST_P belongs to its own fixture and
// is not run for a derived one. It makes no check on the keys that reached the owner.
TEST_P(DoubleByte, KeysAndMouseKeepBothBytesOfACharacterTogether)
{
    const EditCase& c = GetParam();
    Limit(c.limit);
    SetText(c.start);
    c.act(*this);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(Sel(), c.sel);
}

// Starting and expected texts are bytes in GBK, while what Type gets is UTF-8, so the typing cases
// check the conversion too. Offsets still count bytes, two for each of these characters.
INSTANTIATE_TEST_SUITE_P(Gbk, DoubleByte,
    ::testing::Values(
        EditCase { "RightStepsOverBothBytes", "a" + kShang + "b",
            [](EntryField& f) {
                // The boundaries are 0, 1, 3 and 4. Two steps right reach 3, behind the
                // double-byte character, and the "x" puts the caret at 4.
                f.Key(VK_RIGHT);
                f.Key(VK_RIGHT);
                f.Type("x");
            },
            "a" + kShang + "xb", { 4, 4 } },
        EditCase { "ATrailByteIsNoLetter", kShang + "A",
            [](EntryField& f) {
                // End is at 3 and Left goes to 2. Looking at single bytes, the one before that is
                // an "A", and Shift+Left would stop at 1 in the middle of the character; it has to
                // select 0 to 2.
                f.Key(VK_END);
                f.Key(VK_LEFT);
                f.Key(VK_LEFT, KC_SHIFT);
            },
            kShang + "A", { 0, 2 } },
        EditCase { "BackspaceTakesBothBytes", "a" + kShang,
            [](EntryField& f) {
                f.Key(VK_END);
                f.Key(VK_BACKSPACE);
            },
            "a", { 1, 1 } },
        EditCase { "TypedTextIsWrittenInTheCodePage", "", [](EntryField& f) { f.Type("\xE4\xB8\xAD" "a"); },
            kZhong + "a", { 3, 3 } },
        EditCase { "SetSelSnapsToACharacterStart", kZhong + kWen, [](EntryField& f) { f.Select(1, 3); },
            kZhong + kWen, { 0, 2 } },
        EditCase { "CtrlRightStepsByWords", kZhong + kWen + " " + kShang,
            [](EntryField& f) { f.Key(VK_RIGHT, KC_CTRL); }, kZhong + kWen + " " + kShang, { 5, 5 } },
        EditCase { "OvertypeReplacesBothBytes", kZhong + kWen,
            [](EntryField& f) {
                f.Key(VK_INSERT);
                f.Type("x");
            },
            "x" + kWen, { 1, 1 } },
        EditCase { "OvertypeAtTheLimit", "ab" + kWen,
            [](EntryField& f) {
                // The text is full at 4 bytes. Over "a" the new one would make 4 - 1 + 2 = 5 and
                // is refused with the caret still at 0. Two steps right lead to 2, where 4 - 2 + 2
                // = 4 fits.
                f.Key(VK_INSERT);
                f.Type("\xE4\xB8\xAD"); // over "a": no room for the second byte
                f.Key(VK_RIGHT);
                f.Key(VK_RIGHT);
                f.Type("\xE4\xB8\xAD"); // over the double-byte one: room enough
            },
            "ab" + kZhong, { 4, 4 }, 4 },
        EditCase { "InsertAtTheLimitTakesOnlyWholeCharacters", "a",
            [](EntryField& f) {
                // The first character brings the text to 3 bytes. One byte is left, and half of
                // the second character must not go into it.
                f.Key(VK_END);
                f.Type("\xE4\xB8\xAD\xE6\x96\x87"); // the second one does not fit
            },
            "a" + kZhong, { 3, 3 }, 4 },
        EditCase { "ATextSetFromOutsideIsCutBeforeALeadByte", "a" + kZhong + kWen, [](EntryField&) {}, "a" + kZhong,
            { 0, 0 }, 4 },
        EditCase { "DoubleClickSelectsADoubleByteWord", "x " + kZhong + kShang + " y",
            [](EntryField& f) {
                // The click is on the second character, whose trail byte is an "A". The word is
                // found from 2 to 6, with both characters whole.
                f.ClickAt(f.Inside("x " + kZhong));
                f.ClickAt(f.Inside("x " + kZhong));
            },
            "x " + kZhong + kShang + " y", { 2, 6 } },
        EditCase { "ACharacterTheCodePageLacksTypesNothing", "abc",
            [](EntryField& f) {
                // The failed conversion must be noticed before the selected "a" is replaced, so
                // text and selection both stay.
                f.Select(0, 1);
                f.Type("\xE0\xB8\x81"); // Thai: no GBK for it
            },
            "abc", { 0, 1 } },
        EditCase { "ShiftClickSelectsWholeCharacters", kZhong + kWen + kShang,
            [](EntryField& f) {
                // The anchor is at 2 after one step right, and a point 20 pels past the text means
                // its end, at 6.
                f.Key(VK_RIGHT);
                f.ClickAt(f.BoundaryAfter(kZhong + kWen + kShang) + 20, KC_SHIFT);
            },
            kZhong + kWen + kShang, { 2, 6 } }),
    zorvik_test::CaseName);

TEST_F(EntryField, DialogKeysGoToTheOwnerAndEditingKeysDoNot)
{
    for (USHORT vk : { VK_TAB, VK_BACKTAB, VK_ENTER, VK_NEWLINE, VK_ESC, VK_UP, VK_DOWN })
        Key(vk);
    // The text is empty, so none of these can do anything, and still none may show up in the list
    // below.
    for (USHORT vk : { VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_BACKSPACE, VK_DELETE })
        Key(vk);
    Char('q', KC_ALT); // a mnemonic is the dialog's
    Char(0x07);        // control characters are no text
    Char(0x9B);
    EXPECT_EQ(passed,
        (std::vector<USHORT> { VK_TAB, VK_BACKTAB, VK_ENTER, VK_NEWLINE, VK_ESC, VK_UP, VK_DOWN, USHORT('q'), 0x07, 0x9B }));
    EXPECT_EQ(Text(), "");
}

// The limit counts bytes and is never passed, and no character is split.
TEST_F(EntryField, LimitStopsTypingAtAWholeCharacter)
{
    Limit(5);
    // Typing goes on after a refusal: 4 bytes are in when the two-byte character is turned away,
    // and the "b" then fills the fifth.
    Type("a" + kEuro + kEacute + "b"); // 1 + 3 fit, the 2 of é do not, b does
    EXPECT_EQ(Text(), "a" + kEuro + "b");
    Type("c");
    EXPECT_EQ(Text(), "a" + kEuro + "b");
    // Replacing a selection frees its room first.
    Select(1, 5);
    // Bytes 1 to 5 are selected, so the first character replaces them and leaves 3 bytes, and the
    // second one brings the text back to 5.
    Type(kEacute + kEacute);
    EXPECT_EQ(Text(), "a" + kEacute + kEacute);
}

TEST_F(EntryField, TextLongerThanTheLimitIsCutAtAWholeCharacter)
{
    // 32 bytes by default: a text set before the limit is raised is cut.
    SetText(std::string(31, 'x') + kEacute);
    // 31 + 2 = 33 bytes is one too many. A cut at 32 would split the last character, so it goes as
    // a whole.
    EXPECT_EQ(Text(), std::string(31, 'x'));
    Limit(150);
    SetText(std::string(40, 'y'));
    EXPECT_EQ(Text(), std::string(40, 'y'));
    // Lowering the limit cuts the text there.
    SetText("ab" + kEuro + "c");
    Send(EM_SETSEL, MPFROM2SHORT(0, 6));
    // Byte 4 lies inside the character that reaches from 2 to 5, so the cut falls at 2. The
    // selection of the whole text has to shrink with it, or it would point past the end.
    Limit(4);
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(Sel(), (std::pair<int, int> { 0, 2 }));
}

// What is on the clipboard and what of it must arrive. The limit is for the whole field, in which
// "<>" already takes 2 bytes, so the room for the paste is the limit less 2.
struct PasteCase {
    const char* name;
    std::string clip;
    int limit;
    std::string pasted;
};

class Paste : public EntryField, public ::testing::WithParamInterface<PasteCase> { };

TEST_P(Paste, OnlyCleanWholeCharactersWithinTheLimitEnter)
{
    const PasteCase& c = GetParam();
    Limit(c.limit);
    // The caret goes between the two signs, so the test also shows that the paste enters at the
    // caret and leaves the text on both sides alone.
    SetText("<>");
    Select(1, 1);
    SetClip(c.clip);
    Char('v', KC_CTRL);
    EXPECT_EQ(Text(), "<" + c.pasted + ">");
    EXPECT_EQ(Sel().second, 1 + static_cast<int>(c.pasted.size()));
}

// A paste stops at the first character that does not fit: with a limit of 6 there is room for 4
// bytes, "xy" enters, and the "z" is not pulled in although it would fit. The case with control
// characters gives its length, 10, because its text contains a zero byte. Some literals are split
// so that a following letter such as "b" is not read as part of the hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(Clipboard, Paste,
    ::testing::Values(PasteCase { "Plain", "%H:%M", 150, "%H:%M" },
        PasteCase { "LineBreaksBecomeBlanks", "a\r\nb\nc\rd", 150, "a b c d" },
        PasteCase { "TrailingLineBreaksAreDropped", "%H:%M\r\n\n", 150, "%H:%M" },
        PasteCase { "UnicodeLineBreaks", "a\xC2\x85" "b\xE2\x80\xA8" "c", 150, "a b c" },
        PasteCase { "TabsBecomeBlanks", "a\tb", 150, "a b" },
        PasteCase { "ControlCharactersAreDropped", std::string("a\0b\x01\x1B\x7F" "c\xC2\x9B" "d", 10), 150, "abcd" },
        PasteCase { "BadUtf8IsDropped", "a\xFF" "b\xC3(\xC0\xAF" "c\xED\xA0\x80" "d\xE2\x82", 150, "ab(cd" },
        PasteCase { "CutAtTheLimitBeforeAMultiByteCharacter", "xy" + kEuro + "z", 6, "xy" },
        PasteCase { "FourByteCharactersFit", kGrin + kGrin, 10, kGrin + kGrin },
        PasteCase { "ABlankFromABreakCountsToo", "ab\ncd", 5, "ab " },
        PasteCase { "NothingWhenFull", "abc", 2, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryField, AHugePasteIsCutAtTheLimit)
{
    Limit(150);
    std::string huge;
    huge.reserve(8 << 20);
    // Each round adds 3 bytes, so the text on the clipboard is more than fifty thousand times what
    // the field can hold.
    while (huge.size() < (8u << 20))
        huge += kEacute + "\n";
    SetClip(huge);
    EXPECT_EQ(LONGFROMMR(Send(EM_PASTE)), TRUE);
    // é and a blank, 3 bytes a pair: 50 pairs fill the 150 bytes.
    std::string expected;
    // The last break stays as a blank. Breaks are dropped at the end of the clipboard's text, and
    // this one is only where the limit cuts.
    for (int i = 0; i < 50; ++i)
        expected += kEacute + " ";
    EXPECT_EQ(Text(), expected);
}

TEST_F(EntryField, CopyCutAndPasteKeysUseTheClipboard)
{
    Limit(100);
    SetText("ab" + kEuro + "cd");
    Select(2, 5);
    Char('c', KC_CTRL);
    EXPECT_EQ(Clip(), kEuro);
    // Home drops the selection, so the paste goes in at the start and replaces nothing.
    Key(VK_HOME);
    Key(VK_INSERT, KC_SHIFT); // paste
    EXPECT_EQ(Text(), kEuro + "ab" + kEuro + "cd");
    Select(0, 3);
    Key(VK_DELETE, KC_SHIFT); // cut
    EXPECT_EQ(Text(), "ab" + kEuro + "cd");
    Select(0, 2);
    Key(VK_INSERT, KC_CTRL); // copy
    EXPECT_EQ(Clip(), "ab");
    // Copying with Ctrl+Insert left 0 to 2 selected, so this cuts the same "ab" that is already on
    // the clipboard.
    Char('x', KC_CTRL);
    EXPECT_EQ(Text(), kEuro + "cd");
    EXPECT_EQ(Clip(), "ab");
    // Nothing selected: copying leaves the clipboard alone.
    Key(VK_END);
    Char('c', KC_CTRL);
    EXPECT_EQ(Clip(), "ab");
    // The messages do the same.
    Select(0, 3);
    EXPECT_EQ(LONGFROMMR(Send(EM_CUT)), TRUE);
    EXPECT_EQ(Text(), "cd");
    EXPECT_EQ(Clip(), kEuro);
    // The cut left the caret at 0, so pasting restores the text as it was.
    EXPECT_EQ(LONGFROMMR(Send(EM_PASTE)), TRUE);
    EXPECT_EQ(Text(), kEuro + "cd");
    Select(3, 4);
    EXPECT_EQ(LONGFROMMR(Send(EM_CLEAR)), TRUE);
    EXPECT_EQ(Text(), kEuro + "d");
    // The messages answer whether they did something; with nothing selected there is nothing to
    // clear.
    EXPECT_EQ(LONGFROMMR(Send(EM_CLEAR)), FALSE);
    EXPECT_EQ(Clip(), kEuro); // clearing is no cut
    // The selections in this test are made with EM_SETSEL, which does not touch the primary
    // selection. Selecting with the mouse or Shift does, as the mouse test checks.
    EXPECT_FALSE(Clip(true)) << "the primary selection is set by selecting only";
}

TEST_F(EntryField, KeysFromTheDesktopReachTheFieldThroughTheQueue)
{
    Limit(100);
    SetClip("12");
    // Text, Left, Ctrl+V and Tab are queued together and handled in order by one Pump: the caret
    // goes between "a" and "b" before the paste, and Tab ends up with the owner.
    desktop->typeText("ab");
    desktop->key(VK_LEFT);
    desktop->key(0, "v", KC_CTRL);
    desktop->key(VK_TAB, "\t");
    Pump();
    EXPECT_EQ(Text(), "a12b");
    EXPECT_EQ(passed, std::vector<USHORT> { VK_TAB });
}

TEST_F(EntryField, MousePlacesTheCaretDragsASelectionAndTheMiddleButtonPastesIt)
{
    Limit(100);
    SetText("abcdef");
    // Column 0 is on the frame, left of the text, and counts as its start. The press also sets the
    // anchor for the drag that follows.
    Mouse(WM_BUTTON1DOWN, 0);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
    EXPECT_EQ(Sel(), (std::pair<int, int> { 0, 0 }));
    Mouse(WM_MOUSEMOVE, Width() + 50); // past the right edge: to the end
    Mouse(WM_BUTTON1UP, Width() + 50);
    EXPECT_EQ(Sel(), (std::pair<int, int> { 0, 6 }));
    EXPECT_EQ(Clip(true), "abcdef");
    EXPECT_FALSE(Clip(false)) << "selecting is no copy";
    // After the button is up, moving selects nothing more.
    Mouse(WM_MOUSEMOVE, 0);
    EXPECT_EQ(Sel(), (std::pair<int, int> { 0, 6 }));

    // Shift with the keys sets the primary selection as well.
    Key(VK_END);
    // One step left from the end with Shift selects the "f" alone, which replaces the dragged text
    // as the primary selection.
    Key(VK_LEFT, KC_SHIFT);
    EXPECT_EQ(Clip(true), "f");

    // The middle button pastes the primary selection where it is pressed.
    SetClip("XY", true);
    // The press itself moves the caret to 0 and pastes there, away from the selected "f" at the
    // end, which must survive.
    Mouse(WM_BUTTON3DOWN, 0);
    EXPECT_EQ(Text(), "XYabcdef");
    EXPECT_EQ(Sel(), (std::pair<int, int> { 2, 2 }));
}

TEST_F(EntryField, TheViewScrollsToKeepTheCaretInSight)
{
    // Without this the field's default of 32 bytes would cut the 121 bytes set below.
    Limit(150);
    const auto empty = Pixels();
    // The bar at the end makes the last part of the text look different from the row of equal
    // letters before it. RunFor is not called between the pictures, so a blink does not account
    // for a difference.
    SetText(std::string(120, 'm') + "|");
    const auto start = Pixels();
    Key(VK_END);
    const auto end = Pixels();
    Key(VK_HOME);
    EXPECT_NE(start, empty);
    EXPECT_NE(end, start) << "the end of a long text must come into view";
    EXPECT_EQ(Pixels(), start) << "Home brings the start back";
}

// The caret's pels: the columns of the field that differ between the caret
// shown and, half a blink later, hidden; and the columns with ink in the
// hidden one, inside the sunken frame.
struct CaretPels {
    // Ordered sets, so the first element is the leftmost column and the last one the rightmost.
    std::set<LONG> caret;
    std::set<LONG> ink;
};

// Takes a picture, lets half a blink pass and takes another. The caret must be showing on entry:
// the ink is read from the second picture, and a caret standing there would be counted as ink.
// Callers press a key just before, and the caret is left hidden on return.
CaretPels LookAtTheCaret(EntryField& f)
{
    const LONG w = f.Width();
    const auto on = f.Pixels();
    f.RunFor(500);
    const auto off = f.Pixels();
    CaretPels out;
    const std::size_t rows = on.size() / static_cast<std::size_t>(w);
    for (std::size_t y = 0; y < rows; ++y)
        for (LONG x = 0; x < w; ++x) {
            const std::size_t i = y * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            if (on[i] != off[i])
                out.caret.insert(x);
            // Two pels on each side are the sunken frame at 96 dpi and are left out. The mask
            // drops the top byte, and whatever is not pure white counts as ink.
            if (y >= 2 && y + 2 < rows && x >= 2 && x + 2 < w && (off[i] & 0xFFFFFF) != 0xFFFFFF)
                out.ink.insert(x);
        }
    return out;
}

struct FirstCharacter {
    const char* name;
    std::string text;
};

class CaretAtTheStart : public EntryField, public ::testing::WithParamInterface<FirstCharacter> { };

// The caret before the first character stands in the white between the
// frame and the character's ink, never on it.
TEST_P(CaretAtTheStart, StandsClearOfTheFirstCharactersInk)
{
    SetText(GetParam().text);
    Key(VK_HOME);
    const CaretPels p = LookAtTheCaret(*this);
    // Both sets have to be known not to be empty before their first elements are read below.
    ASSERT_FALSE(p.ink.empty());
    ASSERT_EQ(p.caret.size(), 1u) << "a thin bar in insert mode";
    const LONG caret = *p.caret.begin();
    const LONG ink = *p.ink.begin();
    EXPECT_GE(caret, 2) << "the caret is on the frame";
    EXPECT_LT(caret, ink) << "the caret covers the first character's ink";
    // The frame takes columns 0 and 1, so ink - 2 is the number of columns between it and the ink,
    // the caret's column included. With ink starting at column 4 that is 2.
    EXPECT_GE(ink - 2, 1) << "no white between the frame and the first character";
    EXPECT_LE(ink - 2, 4) << "the text stands too far in";
}

INSTANTIATE_TEST_SUITE_P(Characters, CaretAtTheStart,
    ::testing::Values(FirstCharacter { "Percent", "%H:%M" }, FirstCharacter { "CapitalM", "Mab" },
        FirstCharacter { "SmallL", "lab" }, FirstCharacter { "SmallJ", "jab" }, FirstCharacter { "CapitalW", "Wab" },
        FirstCharacter { "EAcute", kEacute + "b" }),
    zorvik_test::CaseName);

// The line is the expected value, written out and not computed from dpi, so that the test does not
// repeat the calculation it checks.
struct Display {
    const char* name;
    double dpi;
    LONG line; // the display's line in pels
};

class OnADisplay : public EntryField, public ::testing::WithParamInterface<Display> {
protected:
    // The density has to be known when the desktop is made, so it is handed to the base
    // constructor. GetParam is static, and so can be called before the parameter base of this
    // class is constructed.
    OnADisplay()
        : EntryField(GetParam().dpi)
    {
    }
};

// The margin's sunken frame and white, and the insert caret, are lines of
// the display: the field grows by three lines all round the rectangle it
// was given, and the caret before the first character is a bar one line
// wide in the line of white between the frame and the text.
TEST_P(OnADisplay, TheMarginAndTheCaretAreLines)
{
    const LONG l = GetParam().line;
    RECTL r {};
    WinQueryWindowRect(field, &r);
    // Three lines on each of two sides make six: with a line of 2 pels the field is 212 by 32.
    EXPECT_EQ(r.xRight, 200 + 6 * l);
    EXPECT_EQ(r.yTop, 20 + 6 * l);
    SetText("Mab");
    Key(VK_HOME);
    const auto on = Pixels();
    RunFor(500);
    const auto off = Pixels();
    const LONG w = Width();
    std::set<LONG> caret, ink;
    for (std::size_t i = 0; i < on.size(); ++i) {
        const LONG x = static_cast<LONG>(i % static_cast<std::size_t>(w));
        const LONG y = static_cast<LONG>(i / static_cast<std::size_t>(w));
        if (on[i] != off[i])
            caret.insert(x);
        // The three lines left out on each side are two of frame and one of white. LookAtTheCaret
        // has these as fixed pels for 96 dpi, so this test does its own comparison.
        if (y >= 3 * l && y < r.yTop - 3 * l && x >= 3 * l && x < w - 3 * l && (off[i] & 0xFFFFFF) != 0xFFFFFF)
            ink.insert(x);
    }
    ASSERT_FALSE(ink.empty());
    // This count and the two checks on the first and last column together prove one bar without
    // gaps: with a line of 2 the set can only be 6 and 7.
    ASSERT_EQ(caret.size(), static_cast<std::size_t>(l)) << "a bar one line wide";
    EXPECT_EQ(*caret.begin(), 3 * l) << "the caret stands right of the frame and the white";
    EXPECT_EQ(*caret.rbegin(), *caret.begin() + l - 1) << "one bar";
    EXPECT_LT(*caret.rbegin(), *ink.begin()) << "the caret covers the text";
}

INSTANTIATE_TEST_SUITE_P(Displays, OnADisplay,
    ::testing::Values(Display { "At96Dpi", 96, 1 }, Display { "At144Dpi", 144, 2 }, Display { "At192Dpi", 192, 2 },
        Display { "At288Dpi", 288, 3 }),
    zorvik_test::CaseName);

TEST_F(EntryField, TheCaretShowsTheMode)
{
    SetText("M" + kEuro + "i");
    // The caret now stands before the three-byte character, whose width the overtype block is
    // compared with.
    Key(VK_RIGHT);
    const CaretPels insert = LookAtTheCaret(*this);
    EXPECT_EQ(insert.caret.size(), 1u) << "a thin bar in insert mode";

    // Overtype: a block as wide as the character under the caret.
    Key(VK_INSERT);
    // The block must cover exactly the columns from this boundary up to, but not including, the
    // next one. The count further down shows that no column in between is missing.
    const LONG euroLeft = BoundaryAfter("M");
    const LONG euroRight = BoundaryAfter("M" + kEuro);
    const CaretPels block = LookAtTheCaret(*this);
    ASSERT_FALSE(block.caret.empty());
    EXPECT_EQ(*block.caret.begin(), euroLeft);
    EXPECT_EQ(*block.caret.rbegin(), euroRight - 1);
    EXPECT_EQ(block.caret.size(), static_cast<std::size_t>(euroRight - euroLeft));

    // At the end of the text there is no character: the block has a width
    // of its own.
    Key(VK_END);
    const CaretPels end = LookAtTheCaret(*this);
    ASSERT_FALSE(end.caret.empty());
    EXPECT_EQ(*end.caret.begin(), BoundaryAfter("M" + kEuro + "i"));
    EXPECT_GT(end.caret.size(), 1u);

    // The mode is the system's: the next field overtypes too, until Insert.
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_INSERTMODE), FALSE);
    // Insert acts on the system value and not on the field alone, so pressing it again both
    // restores the mode and brings back the thin bar.
    Key(VK_INSERT);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_INSERTMODE), TRUE);
    EXPECT_EQ(LookAtTheCaret(*this).caret.size(), 1u);
}

TEST_F(EntryField, CaretBlinksOnlyWhileFocusedAndLeavesOtherTimersAlone)
{
    // The count is global and may hold ticks from another test.
    ownerTicks = 0;
    WinStartTimer(hab, owner, 7, 1000);
    SetText("abc");
    // The pictures are taken at 10, 510 and 1010 ms, a little after each change of the caret, so
    // none falls on the very moment of a change.
    RunFor(10);
    const auto on = Pixels();
    RunFor(500);
    const auto off = Pixels();
    RunFor(500);
    EXPECT_NE(on, off);
    EXPECT_EQ(Pixels(), on);

    // Without the focus three pictures, half a blink apart, must be the same. By the last one 2010
    // ms have passed since the owner's timer was started.
    WinSetFocus(HWND_DESKTOP, owner);
    const auto unfocused = Pixels();
    RunFor(500);
    EXPECT_EQ(Pixels(), unfocused);
    RunFor(500);
    EXPECT_EQ(Pixels(), unfocused);
    EXPECT_EQ(ownerTicks, 2); // at 1000 and 2000, blinking or not
}

} // namespace
