// The dialog manager on the headless desktop, without the clock program, by
// the messages that it delivers: WinDlgBox building and showing a dialog,
// the ways a dialog ends (WinDismissDlg inside a command, Escape, Enter, the
// window manager's close, a command that the procedure leaves alone), a
// dialog opened from another one's command, and the keyboard over a small
// template with hidden, disabled and untabbed controls in its groups.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pm/dialog.h"
#include "pm/headless.h"
#include "pm/pm.h"
#include "pm/runtime.h"
#include "support/case_name.h"
#include "support/platform_fixture.h"
#include "support/trace.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

constexpr ULONG DLG_TEST = 9001;
constexpr ULONG DLG_NESTED = 9002;

constexpr ULONG ID_TEXT = 10;
constexpr ULONG ID_ENTRY = 11;
constexpr ULONG ID_OTHER = 12;
constexpr ULONG ID_CHECK = 13;
constexpr ULONG ID_HIDDEN = 14;
constexpr ULONG ID_DISABLED = 15;
constexpr ULONG ID_LABEL = 16;
constexpr ULONG ID_UNTABBED = 17;

constexpr pm::PresParam helv[] = { { PP_FONTNAMESIZE, "10.Helv" } };

constexpr pm::DialogItem Item(ULONG id, PCSZ className, PCSZ text, SHORT x, SHORT y, SHORT cx, SHORT cy, ULONG style)
{
    return { className, text, 0, id, x, y, cx, cy, style, helv };
}

constexpr ULONG FRAME = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER;
constexpr ULONG PUSH = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Four groups: the text; the entry field; a row of push buttons with a
// label, a button that is no tab stop, a hidden and a disabled one among
// them; the check box.
constexpr pm::DialogItem testControls[] = {
    //    id            class          text        x   y   cx  cy  styles
    Item(ID_TEXT,      WC_STATIC,     "Text",      4, 60, 80,  8, WS_VISIBLE | WS_GROUP | SS_TEXT),
    Item(ID_ENTRY,     WC_ENTRYFIELD, "",          4, 48, 80,  9, WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_MARGIN),
    Item(DID_OK,       WC_BUTTON,     "Ok",        4,  4, 30, 14, PUSH | WS_GROUP | BS_DEFAULT),
    Item(DID_CANCEL,   WC_BUTTON,     "Cancel",   36,  4, 30, 14, PUSH),
    Item(ID_LABEL,     WC_STATIC,     "Label",    68,  4, 20,  8, WS_VISIBLE | SS_TEXT),
    Item(ID_OTHER,     WC_BUTTON,     "Other",    90,  4, 30, 14, PUSH),
    Item(ID_UNTABBED,  WC_BUTTON,     "Untabbed",122,  4, 30, 14, WS_VISIBLE | BS_PUSHBUTTON),
    Item(ID_HIDDEN,    WC_BUTTON,     "Hidden",  154,  4, 30, 14, WS_TABSTOP | BS_PUSHBUTTON),
    Item(ID_DISABLED,  WC_BUTTON,     "Disabled",154, 20, 30, 14, PUSH | WS_DISABLED),
    Item(ID_CHECK,     WC_BUTTON,     "Check",     4, 30, 60, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX),
};

constexpr pm::DialogItem nestedControls[] = {
    Item(DID_OK, WC_BUTTON, "Ok", 4, 4, 30, 14, PUSH | WS_GROUP | BS_DEFAULT),
};

constexpr pm::DialogTemplate testDialogs[] = {
    { DLG_TEST, 437, 0, { WC_FRAME, "Test", 0, DLG_TEST, 100, 100, 200, 80, FRAME, helv, FCF_TITLEBAR },
        testControls },
    { DLG_NESTED, 437, 0, { WC_FRAME, "Nested", 0, DLG_NESTED, 150, 150, 60, 30, FRAME, helv, FCF_TITLEBAR },
        nestedControls },
};

// What the test's dialog procedures do, set by each test, as a PM program
// keeps its state in process-wide variables.
struct Script {
    bool initFocusesCancel = false; // WM_INITDLG gives the focus to "Cancel"
    MRESULT initResult = MRFROMLONG(FALSE);
    // WM_COMMAND from "Other": ends the dialog with 77 and goes on working,
    // or opens the nested dialog; every other command goes to WinDefDlgProc.
    enum class OnOther { Default, DismissAndGoOn, Nest } onOther = OnOther::Default;
};

Script script;

// What the procedures saw.
struct Seen {
    HWND dialog = NULLHANDLE;
    HWND entry = NULLHANDLE;
    HWND cancel = NULLHANDLE;
    HWND other = NULLHANDLE;
    HWND check = NULLHANDLE;
    HWND nested = NULLHANDLE;
    bool controlsAtInit = false;
    bool visibleAtInit = true;
    bool activeAtInit = true;
    bool aliveAfterDismiss = false;
    bool visibleAfterDismiss = true;
    ULONG nestedResult = 0;
    HWND focusAfterNested = NULLHANDLE;
};

Seen seen;

void NameControls(HWND dialog, const char* prefix)
{
    NameWindow(dialog, prefix);
    const std::pair<ULONG, const char*> names[] = { { ID_TEXT, "text" }, { ID_ENTRY, "entry" }, { DID_OK, "ok" },
        { DID_CANCEL, "cancel" }, { ID_OTHER, "other" }, { ID_CHECK, "check" }, { ID_UNTABBED, "untabbed" } };
    for (const auto& [id, name] : names)
        if (const HWND c = WinWindowFromID(dialog, id))
            NameWindow(c, std::string(prefix) + " " + name);
}

MRESULT NestedDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        seen.nested = hwnd;
        NameControls(hwnd, "nested");
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        seen.dialog = hwnd;
        seen.entry = WinWindowFromID(hwnd, ID_ENTRY);
        seen.cancel = WinWindowFromID(hwnd, DID_CANCEL);
        seen.other = WinWindowFromID(hwnd, ID_OTHER);
        seen.check = WinWindowFromID(hwnd, ID_CHECK);
        NameControls(hwnd, "dialog");
        seen.controlsAtInit = WinWindowFromID(hwnd, ID_CHECK) != NULLHANDLE;
        seen.visibleAtInit = WinIsWindowVisible(hwnd);
        seen.activeAtInit = WinQueryActiveWindow(HWND_DESKTOP) == hwnd;
        if (script.initFocusesCancel)
            WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, DID_CANCEL));
        return script.initResult;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) != ID_OTHER || script.onOther == Script::OnOther::Default)
            break;
        if (script.onOther == Script::OnOther::DismissAndGoOn) {
            WinDismissDlg(hwnd, 77);
            seen.aliveAfterDismiss = WinIsWindow(NULLHANDLE, hwnd);
            seen.visibleAfterDismiss = WinIsWindowVisible(hwnd);
            // Still the procedure's turn: a message sent now arrives, one
            // posted now finds the loop over.
            WinSendMsg(hwnd, WM_USER, nullptr, nullptr);
            WinPostMsg(hwnd, WM_USER + 1, nullptr, nullptr);
            return nullptr;
        }
        seen.nestedResult = WinDlgBox(HWND_DESKTOP, hwnd, NestedDlgProc, NULLHANDLE, DLG_NESTED, nullptr);
        seen.focusAfterNested = WinQueryFocus(HWND_DESKTOP);
        return nullptr;
    case WM_USER:
        return nullptr;
    default:
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

using pm::headless::HeadlessBackend;
using Action = std::function<void(HeadlessBackend&)>;

HWND ActiveControl(ULONG id) { return WinWindowFromID(WinQueryActiveWindow(HWND_DESKTOP), id); }

Action Key(USHORT vk)
{
    return [vk](HeadlessBackend& d) { d.key(vk); };
}

Action Focus(ULONG id)
{
    return [id](HeadlessBackend&) { ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, ActiveControl(id))); };
}

// Button 1 on the middle of a window.
Action ClickOn(std::function<HWND()> window)
{
    return [window](HeadlessBackend& d) {
        const HWND hwnd = window();
        RECTL r {};
        ASSERT_TRUE(WinQueryWindowRect(hwnd, &r));
        POINTL p { r.xRight / 2, r.yTop / 2 };
        WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
        d.click(1, { p.x, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - 1 - p.y });
    };
}

// Key lines as the queue brings them to the focus and its control passes
// them on to the dialog: the press, and the release that may come before
// what the press caused.
const MPARAM kDown = MPFROM2SHORT(KC_VIRTUALKEY, 1);
const MPARAM kUp = MPFROM2SHORT(KC_VIRTUALKEY | KC_KEYUP, 1);

class DialogManager : public PlatformFixture<> {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        script = {};
        seen = {};
        pm::SetProgramDialogs(testDialogs);
        pm::SetTracer([this](const pm::TraceRecord& r) { records.push_back(r); });
    }
    void TearDown() override
    {
        pm::SetTracer(nullptr);
        pm::SetProgramDialogs({});
        ClearWindowNames();
        PlatformFixture::TearDown();
    }

    // Runs the test dialog; each time it waits, the next action. A dialog
    // still open when they are used up is ended by a quit.
    ULONG Run(std::vector<Action> actions, PVOID createParams = nullptr)
    {
        std::size_t next = 0;
        desktop->setIdleHook([&](HeadlessBackend& d) {
            if (next < actions.size())
                actions[next++](d);
            else
                WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
            d.poke();
        });
        const ULONG result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, NULLHANDLE, DLG_TEST, createParams);
        EXPECT_EQ(next, actions.size()) << "the dialog ended before every action had run";
        return result;
    }

    // The records from WinDlgBox on, as the dialogs see them: the calls of
    // the dialog manager, and the messages but for the paints and timers
    // that come whenever the loop is idle, the controls' creation and
    // sizing, and their destruction after the dialog's.
    std::vector<pm::TraceRecord> Dialog() const
    {
        return Select(From(records, IsCall("WinDlgBox")), [](const pm::TraceRecord& r) {
            if (r.kind == pm::TraceRecord::Kind::Call)
                return r.name == "WinDlgBox" || r.name == "WinDismissDlg";
            if (r.msg == WM_PAINT || r.msg == WM_TIMER || r.msg == WM_CREATE || r.msg == WM_SIZE)
                return false;
            return r.msg != WM_DESTROY || r.hwnd == seen.dialog || r.hwnd == seen.nested;
        });
    }

    std::vector<pm::TraceRecord> records;
};

// ------------------------------------------------------------ WinDlgBox
struct InitCase {
    const char* name;
    bool focusesCancel;
    BOOL result;
    ULONG focus; // where the focus is once the dialog runs
};

class DialogCreation : public DialogManager, public ::testing::WithParamInterface<InitCase> { };

// The dialog manager builds every control, then sends WM_INITDLG with the
// first tab stop and the creation parameters; unless the procedure answers
// TRUE (it moved the focus itself), the focus goes to that tab stop. Only
// then is the dialog shown and made active.
TEST_P(DialogCreation, SendsWmInitdlgThenSetsTheFocusAndShowsAndActivates)
{
    const InitCase& c = GetParam();
    script.initFocusesCancel = c.focusesCancel;
    script.initResult = MRFROMLONG(c.result);
    int params = 0;
    bool visible = false, active = false;
    ULONG focus = 0;
    EXPECT_EQ(Run({ [&](HeadlessBackend&) {
                       visible = WinIsWindowVisible(seen.dialog);
                       active = WinQueryActiveWindow(HWND_DESKTOP) == seen.dialog;
                       focus = WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID);
                   },
                      Key(VK_ESC) },
                  &params),
        DID_CANCEL);

    EXPECT_TRUE(seen.controlsAtInit);
    EXPECT_FALSE(seen.visibleAtInit);
    EXPECT_FALSE(seen.activeAtInit);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(active);
    EXPECT_EQ(focus, c.focus);

    std::vector<TraceLine> expected {
        { CALL, "WinDlgBox" },
        { SENT, "dialog", WM_INITDLG, WITH_MP1 | WITH_MP2, MPFROMHWND(seen.entry), &params },
    };
    if (c.focusesCancel)
        expected.push_back({ SENT, "dialog cancel", WM_SETFOCUS, WITH_MP1 | WITH_MP2, MPFROMHWND(NULLHANDLE),
            MPFROMSHORT(TRUE) });
    if (!c.result) {
        if (c.focusesCancel)
            expected.push_back({ SENT, "dialog cancel", WM_SETFOCUS, WITH_MP1 | WITH_MP2, MPFROMHWND(seen.entry),
                MPFROMSHORT(FALSE) });
        expected.push_back({ SENT, "dialog entry", WM_SETFOCUS, WITH_MP1 | WITH_MP2,
            MPFROMHWND(c.focusesCancel ? seen.cancel : NULLHANDLE), MPFROMSHORT(TRUE) });
    }
    // Up to the first key: the dialog's start, and nothing else.
    const auto lines = Dialog();
    const auto initial = Before(lines, IsMessage(WM_CHAR));
    EXPECT_TRUE(MatchesSequence(initial, expected));
}

INSTANTIATE_TEST_SUITE_P(Focus, DialogCreation,
    ::testing::Values(InitCase { "LeftToTheDialogManager", false, FALSE, ID_ENTRY },
        InitCase { "TakenByTheProcedure", true, TRUE, DID_CANCEL },
        // FALSE says the procedure did not move it: the first tab stop gets it.
        InitCase { "MovedButNotSaid", true, FALSE, ID_ENTRY }),
    CaseName);

// ----------------------------------------------------------- the endings
struct EndCase {
    const char* name;
    std::vector<Action> actions;
    ULONG result;
    std::vector<TraceLine> expected; // from the first posted message on
};

class DialogEnd : public DialogManager, public ::testing::WithParamInterface<EndCase> { };

TEST_P(DialogEnd, EndsWithTheCommandsIdAfterTheProcedureReturns)
{
    const EndCase& c = GetParam();
    EXPECT_EQ(Run(c.actions), c.result);
    EXPECT_FALSE(WinIsWindow(NULLHANDLE, seen.dialog)) << "WinDlgBox destroys the dialog";
    const auto lines = Dialog();
    EXPECT_TRUE(MatchesSequence(From(lines, [](const pm::TraceRecord& r) {
        return r.kind == pm::TraceRecord::Kind::Posted;
    }),
        c.expected));
}

const MPARAM kFromKey = MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE);
const MPARAM kFromPointer = MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE);
const MPARAM kFromOther = MPFROM2SHORT(CMDSRC_OTHER, FALSE);

INSTANTIATE_TEST_SUITE_P(Ways, DialogEnd,
    ::testing::Values(
        EndCase { "Escape", { Key(VK_ESC) }, DID_CANCEL,
            { { POSTED, "dialog entry", WM_CHAR, WITH_MP1 | WITH_MP2, kDown, MPFROM2SHORT(0, VK_ESC) },
                { SENT, "dialog", WM_CHAR, WITH_MP1 | WITH_MP2, kDown, MPFROM2SHORT(0, VK_ESC) },
                { POSTED, "dialog entry", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
                { SENT, "dialog", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
                { POSTED, "dialog", WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(DID_CANCEL), kFromOther },
                { SENT, "dialog", WM_DESTROY } } },
        // Enter away from the push buttons presses the default one.
        EndCase { "EnterOnTheEntryField", { Key(VK_NEWLINE) }, DID_OK,
            { { POSTED, "dialog entry", WM_CHAR, WITH_MP1, kDown },
                { SENT, "dialog", WM_CHAR, WITH_MP1, kDown },
                { SENT, "dialog ok", BM_CLICK },
                { POSTED, "dialog entry", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
                { SENT, "dialog", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
                { POSTED, "dialog", WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(DID_OK), kFromKey },
                { SENT, "dialog", WM_DESTROY } } },
        EndCase { "EnterOnTheCheckBox", { Focus(ID_CHECK), Key(VK_NEWLINE) }, DID_OK,
            { { POSTED, "dialog check", WM_CHAR, WITH_MP1, kDown },
                { SENT, "dialog", WM_CHAR, WITH_MP1, kDown },
                { SENT, "dialog ok", BM_CLICK },
                { POSTED, "dialog check", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
                { SENT, "dialog", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
                { POSTED, "dialog", WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(DID_OK), kFromKey },
                { SENT, "dialog", WM_DESTROY } } },
        // A focused push button is what Enter presses; the procedure
        // leaves its command to WinDefDlgProc, which ends the dialog with
        // the command's id.
        EndCase { "EnterOnAnotherButton", { Focus(ID_OTHER), Key(VK_NEWLINE) }, ID_OTHER,
            { { POSTED, "dialog other", WM_CHAR, WITH_MP1, kDown },
                { SENT, "dialog", WM_CHAR, WITH_MP1, kDown },
                { SENT, "dialog other", BM_CLICK },
                { POSTED, "dialog other", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
                { SENT, "dialog", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
                { POSTED, "dialog", WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(ID_OTHER), kFromKey },
                { SENT, "dialog", WM_DESTROY } } },
        EndCase { "ClickOnAButton", { ClickOn([] { return ActiveControl(DID_CANCEL); }) }, DID_CANCEL,
            { { POSTED, "dialog cancel", WM_BUTTON1DOWN },
                { SENT, "dialog entry", WM_SETFOCUS, WITH_MP2, nullptr, MPFROMSHORT(FALSE) },
                { SENT, "dialog cancel", WM_SETFOCUS, WITH_MP2, nullptr, MPFROMSHORT(TRUE) },
                { POSTED, "dialog cancel", WM_BUTTON1UP },
                { POSTED, "dialog", WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(DID_CANCEL), kFromPointer },
                { SENT, "dialog", WM_DESTROY } } },
        // The window manager's close button: WM_CLOSE, which WinDefDlgProc
        // turns into the command of "Cancel".
        EndCase { "WindowManagerClose",
            { [](HeadlessBackend& d) { d.requestClose(d.stacking().back()); } }, DID_CANCEL,
            { { POSTED, "dialog", WM_CLOSE },
                { POSTED, "dialog", WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(DID_CANCEL), kFromOther },
                { SENT, "dialog", WM_DESTROY } } },
        EndCase { "UnhandledCommand",
            { [](HeadlessBackend&) {
                WinPostMsg(seen.dialog, WM_COMMAND, MPFROMSHORT(42), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            } },
            42,
            { { POSTED, "dialog", WM_COMMAND, WITH_MP1, MPFROMSHORT(42) }, { SENT, "dialog", WM_DESTROY } } }),
    CaseName);

// WinDismissDlg inside a command only marks the dialog to end: the
// procedure goes on until it returns (the dialog is hidden but still there,
// its messages still arrive), and only then does the loop end and
// WinDlgBox destroy the dialog and return the result.
TEST_F(DialogManager, WinDismissDlgInACommandEndsTheLoopOnlyAfterTheProcedureReturns)
{
    script.onOther = Script::OnOther::DismissAndGoOn;
    EXPECT_EQ(Run({ Focus(ID_OTHER), Key(VK_NEWLINE) }), 77u);
    EXPECT_TRUE(seen.aliveAfterDismiss);
    EXPECT_FALSE(seen.visibleAfterDismiss);
    static const TraceLine expected[] = {
        { POSTED, "dialog", WM_COMMAND, WITH_MP1, MPFROMSHORT(ID_OTHER) },
        { CALL, "WinDismissDlg" },
        { SENT, "dialog", WM_USER },
        { SENT, "dialog", WM_DESTROY },
    };
    const auto lines = Dialog();
    EXPECT_TRUE(MatchesSequence(From(lines, IsPosted(WM_COMMAND)), expected));
    EXPECT_EQ(Count(records, IsMessage(WM_USER + 1)), 0) << "posted after the end: no loop takes it";
}

// A dialog opened from another's command runs its own loop inside that
// command: the outer dialog sees no input meanwhile, gets its focus back
// when the inner one ends, and goes on.
TEST_F(DialogManager, ADialogOpenedFromACommandRunsInsideItAndGivesTheFocusBack)
{
    script.onOther = Script::OnOther::Nest;
    bool nestedActive = false;
    EXPECT_EQ(Run({ Focus(ID_OTHER), Key(VK_NEWLINE),
                  [&](HeadlessBackend&) { nestedActive = WinQueryActiveWindow(HWND_DESKTOP) == seen.nested; },
                  // held back: the outer dialog is not the modal one now
                  ClickOn([] { return seen.check; }), Key(VK_ESC), Key(VK_ESC) }),
        DID_CANCEL);
    EXPECT_TRUE(nestedActive);
    EXPECT_EQ(seen.nestedResult, DID_CANCEL);
    EXPECT_FALSE(WinIsWindow(NULLHANDLE, seen.nested));

    const auto lines = Dialog();
    // The inner dialog from its creation to its end, and what the outer one
    // gets back.
    const TraceLine expected[] = {
        { POSTED, "dialog", WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(ID_OTHER), kFromKey },
        { CALL, "WinDlgBox" },
        { SENT, "nested", WM_INITDLG },
        { SENT, "dialog other", WM_SETFOCUS, WITH_MP2, nullptr, MPFROMSHORT(FALSE) },
        { SENT, "nested ok", WM_SETFOCUS, WITH_MP2, nullptr, MPFROMSHORT(TRUE) },
        { POSTED, "nested ok", WM_CHAR, WITH_MP1 | WITH_MP2, kDown, MPFROM2SHORT(0, VK_ESC) },
        { SENT, "nested", WM_CHAR, WITH_MP1, kDown },
        { POSTED, "nested ok", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
        { SENT, "nested", WM_CHAR, OPTIONAL | WITH_MP1, kUp },
        { POSTED, "nested", WM_COMMAND, WITH_MP1 | WITH_MP2, MPFROMSHORT(DID_CANCEL), kFromOther },
        { SENT, "nested", WM_DESTROY },
        { SENT, "dialog other", WM_SETFOCUS, WITH_MP2, nullptr, MPFROMSHORT(TRUE) },
        { POSTED, "dialog other", WM_CHAR, WITH_MP1 | WITH_MP2, kDown, MPFROM2SHORT(0, VK_ESC) },
    };
    EXPECT_TRUE(MatchesSequence(From(lines, IsPosted(WM_COMMAND)), expected, Tail::Any));
    EXPECT_EQ(seen.focusAfterNested, seen.other);
    EXPECT_EQ(Count(records, IsMessage(WM_BUTTON1DOWN, seen.check)), 0) << "the click reached the outer dialog";
    EXPECT_EQ(Count(records, IsMessage(WM_CONTROL, seen.dialog)), 0) << "the click reached the outer dialog";
}

// ------------------------------------------------------------ the keyboard
struct KeyCase {
    ULONG from;
    USHORT vk;
    ULONG to;
};

const char* ControlName(ULONG id)
{
    switch (id) {
    case ID_ENTRY: return "entry";
    case DID_OK: return "ok";
    case DID_CANCEL: return "cancel";
    case ID_OTHER: return "other";
    case ID_UNTABBED: return "untabbed";
    case ID_CHECK: return "check";
    case 0: return "(none)";
    default: return "(another)";
    }
}

const char* KeyName(USHORT vk)
{
    switch (vk) {
    case VK_TAB: return "Tab";
    case VK_BACKTAB: return "Backtab";
    case VK_LEFT: return "Left";
    case VK_RIGHT: return "Right";
    case VK_UP: return "Up";
    case VK_DOWN: return "Down";
    default: return "?";
    }
}

std::string Describe(const KeyCase& c, ULONG to)
{
    return std::string(ControlName(c.from)) + " " + KeyName(c.vk) + " -> " + ControlName(to);
}

// Tab skips what is no tab stop (a text, a button without WS_TABSTOP) and
// what is hidden or disabled, and wraps round the dialog; the arrows walk
// the focus's group, tab stop or not, skipping texts and hidden or disabled
// controls, and wrap inside it.
TEST_F(DialogManager, TabWalksTheTabStopsAndArrowsTheGroup)
{
    static const KeyCase cases[] = {
        { ID_ENTRY, VK_TAB, DID_OK },
        { DID_OK, VK_TAB, DID_CANCEL },
        { DID_CANCEL, VK_TAB, ID_OTHER },    // over the label
        { ID_OTHER, VK_TAB, ID_CHECK },      // over the untabbed, hidden and disabled buttons
        { ID_CHECK, VK_TAB, ID_ENTRY },      // round, over the text
        { ID_ENTRY, VK_BACKTAB, ID_CHECK },  // round the other way
        { DID_OK, VK_BACKTAB, ID_ENTRY },
        { ID_UNTABBED, VK_TAB, ID_CHECK },   // from a control that is no tab stop
        { DID_OK, VK_RIGHT, DID_CANCEL },
        { DID_CANCEL, VK_RIGHT, ID_OTHER },  // over the label
        { ID_OTHER, VK_DOWN, ID_UNTABBED },  // no tab stop, but in the group
        { ID_UNTABBED, VK_RIGHT, DID_OK },   // over the hidden and disabled ones, round the group
        { DID_OK, VK_LEFT, ID_UNTABBED },
        { DID_OK, VK_UP, ID_UNTABBED },
        { ID_CHECK, VK_RIGHT, ID_CHECK },    // alone in its group
        { ID_CHECK, VK_UP, ID_CHECK },
        { ID_ENTRY, VK_DOWN, ID_ENTRY },     // alone in its group
        { ID_ENTRY, VK_LEFT, ID_ENTRY },     // the field's own key
    };
    std::vector<std::string> walked;
    std::vector<Action> actions;
    for (const KeyCase& c : cases) {
        actions.push_back(Focus(c.from));
        actions.push_back(Key(c.vk));
        actions.push_back([&walked, c](HeadlessBackend&) {
            const HWND focus = WinQueryFocus(HWND_DESKTOP);
            const bool inDialog = WinQueryWindow(focus, QW_PARENT) == seen.dialog;
            walked.push_back(Describe(c, inDialog ? WinQueryWindowUShort(focus, QWS_ID) : 0));
        });
    }
    actions.push_back(Key(VK_ESC));
    EXPECT_EQ(Run(actions), DID_CANCEL);
    std::vector<std::string> expected;
    for (const KeyCase& c : cases)
        expected.push_back(Describe(c, c.to));
    EXPECT_EQ(walked, expected);
}

} // namespace
} // namespace zorvik_test
