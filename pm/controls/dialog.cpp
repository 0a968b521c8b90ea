// The dialog manager: WinDlgBox builds a dialog from the program's template,
// runs it modally on the one thread (every other window keeps its ticks and
// paints, only input to them is held back), and WinDefDlgProc gives dialogs
// their keyboard: Tab, Escape, Enter and mnemonics.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

#include "controls.h"
#include "pm/dialog.h"

namespace pm {
namespace {

// A dialog's own state, kept in its frame from its creation until its loop
// ends.
struct DialogState : ControlData {
    bool open = true; // WinDismissDlg may still end it
    bool ended = false;
    ULONG result = 0;
};

DialogState* OpenDialog(HWND hwnd)
{
    DialogState* d = ControlDataOf<DialogState>(hwnd);
    return d && d->open ? d : nullptr;
}

// Dialog units from the dialog font, by PM's rule: a quarter of the average
// character width across, an eighth of the character height up.
struct DialogUnits {
    double x = 1.5;
    double y = 1.875;
    LONG cx(LONG v) const { return std::lround(v * x); }
    LONG cy(LONG v) const { return std::lround(v * y); }
};

DialogUnits UnitsFor(const std::string& fontNameSize)
{
    const ControlFont font = NamedFont(fontNameSize);
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const double average = font.measure(alphabet) / static_cast<double>(alphabet.size());
    DialogUnits u;
    if (average > 0)
        u.x = average / 4;
    if (font.height() > 0)
        u.y = font.height() / 8.0;
    return u;
}

std::string FontOf(const DialogItem& item)
{
    for (const auto& p : item.presParams)
        if (p.id == PP_FONTNAMESIZE)
            return std::string(p.value);
    return {};
}

// An empty value leaves the window with its parents' font.
void SetPresFont(HWND hwnd, const std::string& nameSize)
{
    if (!nameSize.empty())
        WinSetPresParam(hwnd, PP_FONTNAMESIZE, static_cast<ULONG>(nameSize.size()), const_cast<char*>(nameSize.data()));
}

// The controls of a dialog in template order (= tab order): bottom to top.
std::vector<HWND> Controls(HWND dialog)
{
    std::vector<HWND> out;
    for (HWND h = WinQueryWindow(dialog, QW_BOTTOM); h != NULLHANDLE; h = WinQueryWindow(h, QW_PREV))
        out.push_back(h);
    return out;
}

bool CanFocus(HWND hwnd)
{
    const ULONG style = StyleOf(hwnd);
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// What the arrow keys may land on inside a group: any control the user can
// reach, tab stop or not, but no text or picture, which cannot take input.
bool CanTakeArrowFocus(HWND hwnd)
{
    const ULONG style = StyleOf(hwnd);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED))
        return false;
    char name[8];
    WinQueryClassName(hwnd, sizeof name, name);
    return std::string_view(name) != WC_STATIC;
}

long IndexOf(const std::vector<HWND>& controls, HWND hwnd)
{
    const auto at = std::find(controls.begin(), controls.end(), hwnd);
    return at == controls.end() ? -1 : at - controls.begin();
}

// Tab and Backtab: the next tab stop in template order, wrapping at the
// ends. Where a group is a single tab stop (as in most templates) this goes
// from group to group; each button of a row marked as a tab stop is one on
// its own.
void MoveToTabStop(HWND dialog, int direction)
{
    const auto controls = Controls(dialog);
    const long n = static_cast<long>(controls.size());
    long i = IndexOf(controls, WinQueryFocus(HWND_DESKTOP));
    if (i < 0)
        i = direction > 0 ? -1 : n;
    for (long step = 0; step < n; ++step) {
        i = ((i + direction) % n + n) % n;
        if (CanFocus(controls[static_cast<std::size_t>(i)])) {
            WinSetFocus(HWND_DESKTOP, controls[static_cast<std::size_t>(i)]);
            return;
        }
    }
}

// The arrow keys: the next control of the focus's own group, wrapping inside
// it. A group runs from a control with WS_GROUP (or the first control) up to
// the next one with WS_GROUP; the focus never leaves it this way.
void MoveInGroup(HWND dialog, int direction)
{
    const auto controls = Controls(dialog);
    const long at = IndexOf(controls, WinQueryFocus(HWND_DESKTOP));
    if (at < 0) {
        // Nothing of the dialog has the focus: the arrows start where Tab does.
        MoveToTabStop(dialog, +1);
        return;
    }
    const auto starts = [&](long i) { return i == 0 || (StyleOf(controls[static_cast<std::size_t>(i)]) & WS_GROUP); };
    long first = at;
    while (!starts(first))
        --first;
    long end = at + 1;
    while (end < static_cast<long>(controls.size()) && !starts(end))
        ++end;
    const long size = end - first;
    for (long step = 1; step < size; ++step) {
        const long i = first + ((at - first + direction * step) % size + size) % size;
        if (CanTakeArrowFocus(controls[static_cast<std::size_t>(i)])) {
            WinSetFocus(HWND_DESKTOP, controls[static_cast<std::size_t>(i)]);
            return;
        }
    }
}

// The control whose text marks ch as its mnemonic.
HWND MnemonicControl(HWND dialog, char32_t ch)
{
    if (ch == 0 || ch > 0x7F)
        return NULLHANDLE;
    const int wanted = std::tolower(static_cast<int>(ch));
    for (HWND c : Controls(dialog)) {
        const std::string text = TextOf(c);
        const ULONG style = StyleOf(c);
        const auto tilde = text.find('~');
        if (tilde != std::string::npos && tilde + 1 < text.size()
            && std::tolower(static_cast<unsigned char>(text[tilde + 1])) == wanted && (style & WS_VISIBLE)
            && !(style & WS_DISABLED))
            return c;
    }
    return NULLHANDLE;
}

// The top-level window that a window lies in.
HWND TopLevelOf(HWND hwnd)
{
    if (!WinIsWindow(NULLHANDLE, hwnd))
        return NULLHANDLE;
    for (HWND parent = WinQueryWindow(hwnd, QW_PARENT); parent != HWND_DESKTOP && parent != NULLHANDLE;
         parent = WinQueryWindow(hwnd, QW_PARENT))
        hwnd = parent;
    return hwnd;
}

// The dialog is modal while its loop runs, however the loop is left (a
// restart of the program unwinds straight through it); after that
// WinDismissDlg has nothing more to end.
class DialogRun {
public:
    explicit DialogRun(HWND dialog)
        : dialog_(dialog)
        , modal_(dialog)
    {
    }
    ~DialogRun()
    {
        if (DialogState* d = ControlDataOf<DialogState>(dialog_))
            d->open = false;
    }
    DialogRun(const DialogRun&) = delete;
    DialogRun& operator=(const DialogRun&) = delete;

private:
    HWND dialog_;
    ModalScope modal_;
};

HWND CreateDialog(HWND owner, PFNWP proc, const DialogTemplate& t, PVOID createParams)
{
    const DialogItem& f = t.frame;
    const std::string font = FontOf(f);
    const DialogUnits u = UnitsFor(font);
    const LONG cx = u.cx(f.cx);
    // The title bar comes on top of the template's height: our title bar and
    // fonts are not PM's, and the controls' places bind, so none of them may
    // end up under it.
    // The border above the body is added too, so that a control placed at
    // the very top of the template shows whole.
    const LONG cy = u.cy(f.cy) + ((f.frameFlags & FCF_TITLEBAR) ? WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) : 0)
        + ((f.style & (FS_BORDER | FS_DLGBORDER)) ? WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER) : 0);
    LONG x = u.cx(f.x);
    LONG y = u.cy(f.y);
    POINTL anchor { x, y }; // what says which monitor the dialog is for
    if (f.style & FS_MOUSEALIGN) {
        WinQueryPointerPos(HWND_DESKTOP, &anchor);
        x += anchor.x;
        y += anchor.y;
    }
    // Kept where the user can reach it: inside the work area of the monitor
    // it opens on (the pointer's, for one at the pointer), so that no panel
    // covers its buttons and it does not straddle two monitors; on the
    // screen when it is too big for that work area.
    RECTL area { 0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) };
    RECTL workArea;
    const RECTL at { anchor.x, anchor.y, anchor.x, anchor.y };
    if (WinQueryMonitorWorkArea(HWND_DESKTOP, &at, MWA_NEAREST, &workArea) && workArea.xRight - workArea.xLeft >= cx
        && workArea.yTop - workArea.yBottom >= cy)
        area = workArea;
    x = std::max<LONG>(area.xLeft, std::min(x, area.xRight - cx));
    y = std::max<LONG>(area.yBottom, std::min(y, area.yTop - cy));

    FRAMECDATA frameData { sizeof(FRAMECDATA), f.frameFlags, 0, 0 };
    const HWND dialog = WinCreateWindow(HWND_DESKTOP, WC_FRAME, f.text ? f.text : "", f.style & ~WS_VISIBLE, x, y, cx,
        cy, owner, HWND_TOP, t.id, &frameData, nullptr);
    if (!dialog)
        return NULLHANDLE;
    SetPresFont(dialog, font);
    SetControlData(dialog, std::make_unique<DialogState>());

    for (const DialogItem& item : t.controls) {
        ValueSetControlData valueSetData { sizeof(ValueSetControlData), item.rows, item.columns };
        StaticControlData staticData { sizeof(StaticControlData), item.textResource };
        void* ctlData = item.rows || item.columns ? &valueSetData : nullptr;
        if (item.textResource && item.className && std::string_view(item.className) == WC_STATIC)
            ctlData = &staticData;
        const HWND control = WinCreateWindow(dialog, item.className, item.text ? item.text : "",
            item.style & ~WS_VISIBLE, u.cx(item.x), u.cy(item.y), u.cx(item.cx), u.cy(item.cy), dialog, HWND_TOP,
            item.id, ctlData, nullptr);
        if (control) {
            SetPresFont(control, FontOf(item));
            if (item.style & WS_VISIBLE)
                WinShowWindow(control, TRUE);
        }
    }
    // The procedure takes over the frame once everything is there.
    WinSubclassWindow(dialog, proc);

    HWND firstTab = NULLHANDLE;
    for (HWND c : Controls(dialog))
        if (CanFocus(c)) {
            firstTab = c;
            break;
        }
    const bool focusTaken = WinSendMsg(dialog, WM_INITDLG, MPFROMHWND(firstTab), createParams) != nullptr;
    if (!WinIsWindow(NULLHANDLE, dialog))
        return NULLHANDLE;
    if (!focusTaken && firstTab && WinIsWindow(NULLHANDLE, firstTab))
        WinSetFocus(HWND_DESKTOP, firstTab);
    return dialog;
}

} // namespace
} // namespace pm

[[gnu::cold]] ULONG WinDlgBox(HWND, HWND owner, PFNWP proc, HMODULE module, ULONG dlgId, PVOID createParams)
{
    pm::ApiCall api("WinDlgBox");
    constexpr ULONG DID_ERROR = 0xFFFF;
    const pm::DialogTemplate* t = module == NULLHANDLE ? pm::FindProgramDialog(dlgId) : nullptr;
    if (!t || !proc || !pm::HaveMessageQueue())
        return DID_ERROR;
    const HAB hab = WinQueryAnchorBlock(HWND_DESKTOP);
    // The control that has the focus now gets it back when the dialog ends
    // (a dialog opened from another one returns to where the user was).
    const HWND focusBefore = WinQueryFocus(HWND_DESKTOP);
    const HWND dialog = pm::CreateDialog(owner, proc, *t, createParams);
    if (!dialog)
        return DID_ERROR;
    ULONG result = DID_ERROR;
    {
        const pm::DialogRun run(dialog);
        if (!pm::ControlDataOf<pm::DialogState>(dialog)->ended) {
            WinShowWindow(dialog, TRUE);
            WinSetActiveWindow(HWND_DESKTOP, dialog);
        }
        QMSG qmsg {};
        for (;;) {
            const pm::DialogState* d = pm::ControlDataOf<pm::DialogState>(dialog);
            if (!d || d->ended)
                break;
            if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
                // The session is ending: the dialog ends, and so does every
                // loop around it, each taking the same quit in turn.
                pm::PutBackMsg(qmsg);
                break;
            }
            // Input for windows other than the innermost dialog goes nowhere,
            // as PM drops input for a window that a modal dialog disables;
            // every other message is dispatched.
            if (!pm::ModalAccepts(qmsg))
                continue;
            WinDispatchMsg(hab, &qmsg);
        }
        if (const pm::DialogState* d = pm::ControlDataOf<pm::DialogState>(dialog); d && d->ended)
            result = d->result;
    }
    if (WinIsWindow(hab, dialog))
        WinDestroyWindow(dialog);
    // The owner's frame is active again.
    if (const HWND top = pm::TopLevelOf(owner); top && WinIsWindowVisible(top)) {
        WinSetActiveWindow(HWND_DESKTOP, top);
        if (WinIsWindow(hab, focusBefore) && pm::TopLevelOf(focusBefore) == top)
            WinSetFocus(HWND_DESKTOP, focusBefore);
    }
    return result;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG result)
{
    pm::ApiCall api("WinDismissDlg");
    pm::DialogState* d = pm::OpenDialog(hwndDlg);
    if (!d)
        return FALSE;
    d->ended = true;
    d->result = result;
    WinShowWindow(hwndDlg, FALSE);
    return TRUE;
}

[[gnu::cold]] MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    pm::ApiCall api("WinDefDlgProc");
    if (!WinIsWindow(NULLHANDLE, hwndDlg))
        return nullptr;
    switch (msg) {
    case WM_INITDLG:
        return nullptr; // the dialog manager sets the focus
    case WM_COMMAND:
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return nullptr;
    case WM_CHAR: {
        const USHORT flags = SHORT1FROMMP(mp1);
        if (flags & KC_KEYUP)
            return nullptr;
        const USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        // A held key presses once. Its repeats may come to another dialog
        // than its press did (the press ended one dialog and opened the
        // next), and they press nothing there either.
        const bool repeat = (flags & KC_PREVDOWN) != 0;
        switch (vk) {
        case VK_ESC:
            if (repeat)
                return reinterpret_cast<MRESULT>(TRUE);
            WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return reinterpret_cast<MRESULT>(TRUE);
        case VK_ENTER:
        case VK_NEWLINE: {
            if (repeat)
                return reinterpret_cast<MRESULT>(TRUE);
            // What shows the default emphasis: a focused push button, else
            // the template's default one.
            const HWND target = pm::DefaultButton(hwndDlg);
            if (target)
                WinSendMsg(target, BM_CLICK, nullptr, nullptr);
            return reinterpret_cast<MRESULT>(TRUE);
        }
        case VK_TAB:
            pm::MoveToTabStop(hwndDlg, +1);
            return reinterpret_cast<MRESULT>(TRUE);
        case VK_BACKTAB:
            pm::MoveToTabStop(hwndDlg, -1);
            return reinterpret_cast<MRESULT>(TRUE);
        case VK_RIGHT:
        case VK_DOWN:
            pm::MoveInGroup(hwndDlg, +1);
            return reinterpret_cast<MRESULT>(TRUE);
        case VK_LEFT:
        case VK_UP:
            pm::MoveInGroup(hwndDlg, -1);
            return reinterpret_cast<MRESULT>(TRUE);
        default:
            break;
        }
        if (flags & KC_CHAR) {
            if (const HWND c = pm::MnemonicControl(hwndDlg, SHORT1FROMMP(mp2))) {
                if (repeat)
                    return reinterpret_cast<MRESULT>(TRUE);
                if (pm::StyleOf(c) & WS_TABSTOP)
                    WinSetFocus(HWND_DESKTOP, c);
                WinSendMsg(c, BM_CLICK, nullptr, nullptr);
                return reinterpret_cast<MRESULT>(TRUE);
            }
        }
        return nullptr;
    }
    default: {
        // Everything else as any frame has it.
        CLASSINFO frame {};
        if (!WinQueryClassInfo(NULLHANDLE, WC_FRAME, &frame) || !frame.pfnWindowProc)
            return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
        return frame.pfnWindowProc(hwndDlg, msg, mp1, mp2);
    }
    }
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(WinWindowFromID(hwndDlg, id), msg, mp1, mp2);
}
