// The dialog manager: WinDlgBox builds a dialog from the program's template,
// runs it modally on the one thread (every other window keeps its ticks and
// paints, only input to them is held back), and WinDefDlgProc gives dialogs
// their keyboard: Tab, Escape, Enter and mnemonics.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "font.h"
#include "pm/dialog.h"
#include "session.h"
#include "trace.h"

using pm::Session;
using pm::Window;

namespace pm {
namespace {

struct DialogState {
    bool ended = false;
    ULONG result = 0;
};

std::map<HWND, DialogState>& Dialogs()
{
    static std::map<HWND, DialogState> dialogs;
    return dialogs;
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
    auto font = FontNamed(fontNameSize);
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const double average = font->measure(alphabet) / static_cast<double>(alphabet.size());
    DialogUnits u;
    if (average > 0)
        u.x = average / 4;
    if (font->height() > 0)
        u.y = font->height() / 8.0;
    return u;
}

std::string FontOf(const DialogItem& item)
{
    for (const auto& p : item.presParams)
        if (p.id == PP_FONTNAMESIZE)
            return std::string(p.value);
    return {};
}

// The controls of a dialog in template order (= tab order).
std::vector<Window*> Controls(Window& dialog)
{
    auto& s = Session::get();
    std::vector<Window*> out;
    for (HWND h : dialog.children)
        if (Window* c = s.find(h))
            out.push_back(c);
    return out;
}

bool CanFocus(const Window& w)
{
    return (w.style & WS_TABSTOP) && (w.style & WS_VISIBLE) && !(w.style & WS_DISABLED);
}

bool IsPushButton(const Window& w) { return w.className == WC_BUTTON && (w.style & 0x0F) == BS_PUSHBUTTON; }

void MoveFocus(Window& dialog, int direction)
{
    auto controls = Controls(dialog);
    if (controls.empty())
        return;
    const HWND focus = Session::get().focus;
    auto at = std::find_if(controls.begin(), controls.end(), [focus](Window* w) { return w->hwnd == focus; });
    const long n = static_cast<long>(controls.size());
    long i = at == controls.end() ? (direction > 0 ? -1 : 0) : at - controls.begin();
    for (long step = 0; step < n; ++step) {
        i = ((i + direction) % n + n) % n;
        if (CanFocus(*controls[static_cast<std::size_t>(i)])) {
            WinSetFocus(HWND_DESKTOP, controls[static_cast<std::size_t>(i)]->hwnd);
            return;
        }
    }
}

// The control whose text marks ch as its mnemonic.
Window* MnemonicControl(Window& dialog, char32_t ch)
{
    if (ch == 0 || ch > 0x7F)
        return nullptr;
    const int wanted = std::tolower(static_cast<int>(ch));
    for (Window* c : Controls(dialog)) {
        const auto tilde = c->text.find('~');
        if (tilde != std::string::npos && tilde + 1 < c->text.size()
            && std::tolower(static_cast<unsigned char>(c->text[tilde + 1])) == wanted && (c->style & WS_VISIBLE)
            && !(c->style & WS_DISABLED))
            return c;
    }
    return nullptr;
}

bool IsInput(ULONG msg) { return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_CHAR; }

// The top-level window that a window lies in.
HWND TopLevelOf(HWND hwnd)
{
    auto& s = Session::get();
    Window* w = s.find(hwnd);
    while (w && w->parent != HWND_DESKTOP)
        w = s.find(w->parent);
    return w ? w->hwnd : NULLHANDLE;
}

// Keeps the modal stack right however the dialog's loop is left (a restart
// of the program unwinds straight through it).
class ModalScope {
public:
    explicit ModalScope(HWND dialog)
        : dialog_(dialog)
    {
        Session::get().modal.push_back(dialog);
    }
    ~ModalScope()
    {
        std::erase(Session::get().modal, dialog_);
        Dialogs().erase(dialog_);
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    HWND dialog_;
};

HWND CreateDialog(HWND owner, PFNWP proc, const DialogTemplate& t, PVOID createParams)
{
    auto& s = Session::get();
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
    if (f.style & FS_MOUSEALIGN) {
        POINTL pointer {};
        WinQueryPointerPos(HWND_DESKTOP, &pointer);
        x += pointer.x;
        y += pointer.y;
    }
    // Kept where the user can reach it: inside the desktop's work area, so
    // that no panel covers its buttons, or on the screen when it is too big
    // for the work area.
    RECTL area { 0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) };
    RECTL workArea;
    if (WinQueryDesktopWorkArea(HWND_DESKTOP, &workArea) && workArea.xRight - workArea.xLeft >= cx
        && workArea.yTop - workArea.yBottom >= cy)
        area = workArea;
    x = std::max<LONG>(area.xLeft, std::min(x, area.xRight - cx));
    y = std::max<LONG>(area.yBottom, std::min(y, area.yTop - cy));

    const HWND dialog = WinCreateWindow(HWND_DESKTOP, WC_FRAME, f.text ? f.text : "", f.style & ~WS_VISIBLE, x, y, cx,
        cy, owner, HWND_TOP, t.id, nullptr, nullptr);
    Window* frame = s.find(dialog);
    if (!frame)
        return NULLHANDLE;
    frame->frameFlags = f.frameFlags;
    frame->fontNameSize = font;
    Dialogs()[dialog] = DialogState {};

    for (const DialogItem& item : t.controls) {
        struct {
            ULONG size;
            USHORT rows;
            USHORT columns;
        } valueSetData { 8, item.rows, item.columns };
        void* ctlData = item.rows || item.columns ? &valueSetData : nullptr;
        const HWND control = WinCreateWindow(dialog, item.className, item.text ? item.text : "",
            item.style & ~WS_VISIBLE, u.cx(item.x), u.cy(item.y), u.cx(item.cx), u.cy(item.cy), dialog, HWND_TOP,
            item.id, ctlData, nullptr);
        if (Window* c = s.find(control)) {
            c->fontNameSize = FontOf(item);
            c->resource = item.textResource;
            if (item.style & WS_VISIBLE)
                WinShowWindow(control, TRUE);
        }
    }
    // The procedure takes over the frame once everything is there.
    frame->proc = proc;
    frame->builtin = false;

    HWND firstTab = NULLHANDLE;
    for (Window* c : Controls(*frame))
        if (CanFocus(*c)) {
            firstTab = c->hwnd;
            break;
        }
    const bool focusTaken = SendTo(*frame, WM_INITDLG, MPFROMHWND(firstTab), createParams) != nullptr;
    if (!s.find(dialog))
        return NULLHANDLE;
    if (!focusTaken && firstTab && s.find(firstTab))
        WinSetFocus(HWND_DESKTOP, firstTab);
    return dialog;
}

} // namespace
} // namespace pm

ULONG WinDlgBox(HWND, HWND owner, PFNWP proc, HMODULE module, ULONG dlgId, PVOID createParams)
{
    pm::ApiCall api("WinDlgBox");
    constexpr ULONG DID_ERROR = 0xFFFF;
    auto& s = Session::get();
    const pm::DialogTemplate* t = module == NULLHANDLE ? pm::FindProgramDialog(dlgId) : nullptr;
    if (!t || !proc || s.hmq == NULLHANDLE)
        return DID_ERROR;
    // The control that has the focus now gets it back when the dialog ends
    // (a dialog opened from another one returns to where the user was).
    const HWND focusBefore = s.focus;
    const HWND dialog = pm::CreateDialog(owner, proc, *t, createParams);
    if (!dialog)
        return DID_ERROR;
    ULONG result = DID_ERROR;
    {
        const pm::ModalScope modal(dialog);
        if (!pm::Dialogs()[dialog].ended) {
            WinShowWindow(dialog, TRUE);
            WinSetActiveWindow(HWND_DESKTOP, dialog);
        }
        QMSG qmsg {};
        while (s.find(dialog) && !pm::Dialogs()[dialog].ended) {
            if (!WinGetMsg(s.hab, &qmsg, NULLHANDLE, 0, 0)) {
                // The session is ending: the dialog ends, and so does every
                // loop around it.
                WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
                break;
            }
            // Input for windows other than the innermost dialog is held back.
            if (pm::IsInput(qmsg.msg) && pm::TopLevelOf(qmsg.hwnd) != s.modal.back())
                continue;
            WinDispatchMsg(s.hab, &qmsg);
        }
        if (auto it = pm::Dialogs().find(dialog); it != pm::Dialogs().end() && it->second.ended)
            result = it->second.result;
    }
    if (s.find(dialog))
        WinDestroyWindow(dialog);
    // The owner's frame is active again.
    if (const HWND top = pm::TopLevelOf(owner); top && WinIsWindowVisible(top)) {
        WinSetActiveWindow(HWND_DESKTOP, top);
        if (s.find(focusBefore) && pm::TopLevelOf(focusBefore) == top)
            WinSetFocus(HWND_DESKTOP, focusBefore);
    }
    return result;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG result)
{
    pm::ApiCall api("WinDismissDlg");
    auto it = pm::Dialogs().find(hwndDlg);
    if (it == pm::Dialogs().end())
        return FALSE;
    it->second.ended = true;
    it->second.result = result;
    WinShowWindow(hwndDlg, FALSE);
    return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    pm::ApiCall api("WinDefDlgProc");
    auto& s = Session::get();
    Window* dialog = s.find(hwndDlg);
    if (!dialog)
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
            // A focused push button, else the default one.
            Window* target = nullptr;
            if (Window* f = s.find(s.focus); f && f->parent == hwndDlg && pm::IsPushButton(*f))
                target = f;
            for (Window* c : pm::Controls(*dialog))
                if (!target && pm::IsPushButton(*c) && (c->style & BS_DEFAULT) && (c->style & WS_VISIBLE))
                    target = c;
            if (target)
                WinSendMsg(target->hwnd, BM_CLICK, nullptr, nullptr);
            return reinterpret_cast<MRESULT>(TRUE);
        }
        case VK_TAB:
            pm::MoveFocus(*dialog, +1);
            return reinterpret_cast<MRESULT>(TRUE);
        case VK_BACKTAB:
            pm::MoveFocus(*dialog, -1);
            return reinterpret_cast<MRESULT>(TRUE);
        case VK_RIGHT:
        case VK_DOWN:
            pm::MoveFocus(*dialog, +1);
            return reinterpret_cast<MRESULT>(TRUE);
        case VK_LEFT:
        case VK_UP:
            pm::MoveFocus(*dialog, -1);
            return reinterpret_cast<MRESULT>(TRUE);
        default:
            break;
        }
        if (flags & KC_CHAR) {
            if (Window* c = pm::MnemonicControl(*dialog, SHORT1FROMMP(mp2))) {
                if (repeat)
                    return reinterpret_cast<MRESULT>(TRUE);
                if (c->style & WS_TABSTOP)
                    WinSetFocus(HWND_DESKTOP, c->hwnd);
                WinSendMsg(c->hwnd, BM_CLICK, nullptr, nullptr);
                return reinterpret_cast<MRESULT>(TRUE);
            }
        }
        return nullptr;
    }
    default:
        return pm::FrameWndProc(hwndDlg, msg, mp1, mp2);
    }
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(WinWindowFromID(hwndDlg, id), msg, mp1, mp2);
}

HWND WinQueryFocus(HWND) { return Session::get().focus; }

BOOL WinSetFocus(HWND, HWND hwnd)
{
    auto& s = Session::get();
    Window* w = s.find(hwnd);
    if (!w)
        return FALSE;
    const HWND old = s.focus;
    if (old == hwnd)
        return TRUE;
    s.focus = hwnd;
    if (Window* o = s.find(old))
        pm::SendTo(*o, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(FALSE));
    if ((w = s.find(hwnd)))
        pm::SendTo(*w, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
    return TRUE;
}
