// The platform's single-line entry field (WC_ENTRYFIELD).
//
// The text is the window's own text, in the locale's encoding, so
// WinSetWindowText and WinQueryWindowText work on it directly: the field keeps
// a copy, writes every change it makes back to the window, and takes a text
// set from outside at once (WinSetWindowText sends it WM_SETWINDOWPARAMS) and
// puts the caret at its start. Positions (the caret, the selection's
// anchor, EM_SETSEL and EM_QUERYSEL) are byte offsets, always at the start of
// a character.
//
// The text limit counts bytes, 32 until EM_SETTEXTLIMIT says otherwise. No
// text ever passes it: typing stops, and a paste, a text set from outside or
// a lowered limit is cut after the last whole character that fits.
//
// Pasted text is made fit for one line: each line break (CR, LF, CR LF,
// NEL, U+2028, U+2029) becomes one blank, except at the very end of the
// pasted text, where line breaks are dropped; a tab becomes a blank; every
// other control character and every byte of bad UTF-8 is dropped. Only the
// first kPasteScan bytes of the clipboard are looked at, so a huge paste
// costs no more than a small one.
//
// Keys: characters, Backspace, Delete, Left/Right (Ctrl: by words),
// Home/End, Shift with any of these to select, Ctrl+A, Ctrl+X/C/V,
// Shift+Delete, Ctrl+Insert, Shift+Insert, and Insert, which toggles between
// inserting and overtyping. Every other key (Tab, Enter, Escape, Up, Down,
// Alt with a letter) goes to the owner, the dialog.
//
// Insert and overtype are one mode for every field, the system's
// SV_INSERTMODE, as on the platform: a user who switches to overtype in one
// field finds it so in the next. The caret shows it: a thin bar just left of
// the character boundary in insert mode (so it never covers the ink of the
// character after it), a block over the whole character under it in
// overtype. Overtyping replaces one whole character (all bytes of it) and
// still works when the text is at its limit, as long as the new character
// needs no more bytes than the room left with the old one gone; at the end
// of the text, or with a selection, typing inserts as ever.
//
// Mouse: button 1 places the caret and drags a selection, with Shift it
// moves the caret and keeps the anchor, so the selection runs from the
// anchor to the click; a double click selects the word under the pointer (a
// run of non-blank characters, or a run of blanks); button 3 (the middle
// one) pastes the primary selection at the pointer. A selection made with
// the mouse or the keyboard becomes the primary selection.
#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls.h"

namespace pm {
namespace {

constexpr ULONG kCaretTimer = 0xFFF0; // on the field's own window
constexpr ULONG kBlinkMs = 500;
constexpr std::size_t kDefaultLimit = 32;
// In lines of the display (BorderWidth()): ES_MARGIN's sunken frame of two
// and a line of white, and the insert caret, a bar one line wide that has a
// column of its own left of the first character.
constexpr LONG kMarginLines = 3;
constexpr std::size_t kPasteScan = 64 * 1024;

// One character in the locale's encoding; empty when the locale cannot
// write it.
std::string Encode(char32_t cp)
{
    std::string out;
    if (LocaleIsUtf8()) {
        AppendUtf8(out, cp);
        return out;
    }
    char buffer[MB_LEN_MAX];
    std::mbstate_t state {};
    const std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(cp), &state);
    if (n != static_cast<std::size_t>(-1))
        out.assign(buffer, n);
    return out;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }
bool IsLineBreak(char32_t cp) { return cp == '\n' || cp == '\r' || cp == 0x85 || cp == 0x2028 || cp == 0x2029; }

// Clipboard text (UTF-8) made fit for the field, in the locale's encoding and
// at most `room` bytes of whole characters.
std::string CleanPaste(std::string_view utf8, std::size_t room)
{
    utf8 = utf8.substr(0, std::min(utf8.size(), kPasteScan));
    std::string out;
    std::size_t breaks = 0; // line breaks not yet written: blanks unless the text ends
    std::size_t i = 0;
    const auto put = [&](const std::string& piece) {
        if (out.size() + piece.size() > room)
            return false;
        out += piece;
        return true;
    };
    while (i < utf8.size() && out.size() < room) {
        const auto cp = NextUtf8(utf8, i);
        if (!cp)
            continue;
        if (IsLineBreak(*cp)) {
            if (*cp == '\r' && i < utf8.size() && utf8[i] == '\n')
                ++i;
            ++breaks;
            continue;
        }
        if (IsControl(*cp) && *cp != '\t')
            continue;
        bool fits = true;
        for (; breaks > 0 && fits; --breaks)
            fits = put(" ");
        if (!fits || !put(*cp == '\t' ? std::string(" ") : Encode(*cp)))
            break;
    }
    return out;
}

// The longest prefix of whole characters of text that has at most `room`
// bytes.
std::size_t FitPrefix(std::string_view text, std::size_t room)
{
    if (text.size() <= room)
        return text.size();
    // A character that starts within the room ends within MB_LEN_MAX more.
    const auto starts = CharacterStarts(text.substr(0, room + MB_LEN_MAX));
    std::size_t fit = 0;
    for (std::size_t s : starts)
        if (s <= room)
            fit = s;
    return fit;
}

struct FieldState : ControlData {
    std::string text; // the window's text as the field last saw or wrote it
    std::size_t limit = kDefaultLimit;
    std::size_t anchor = 0; // the selection is [min, max) of anchor and caret
    std::size_t caret = 0;
    LONG scroll = 0; // pels of text hidden on the left
    bool caretShown = false;
    bool dragging = false;
};

// Character starts of the text and the x of each, in pels from the text's
// left end.
struct Layout {
    std::vector<std::size_t> starts; // ends with the text's size
    std::vector<LONG> xs;

    std::size_t indexOf(std::size_t offset) const
    {
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin());
    }
    LONG xOf(std::size_t offset) const { return xs[std::min(indexOf(offset), xs.size() - 1)]; }
    LONG width() const { return xs.back(); }
};

// One message's view of a field: its window and its state.
class Field {
public:
    Field(HWND hwnd, FieldState& st)
        : hwnd_(hwnd)
        , st_(st)
    {
        sync();
    }

    // ---- text and selection
    const std::string& text() const { return st_.text; }
    std::size_t selMin() const { return std::min(st_.anchor, st_.caret); }
    std::size_t selMax() const { return std::max(st_.anchor, st_.caret); }
    bool hasSelection() const { return st_.anchor != st_.caret; }
    std::size_t caret() const { return st_.caret; }
    std::string_view selection() const { return std::string_view(text()).substr(selMin(), selMax() - selMin()); }

    void setLimit(std::size_t limit)
    {
        st_.limit = limit;
        cutToLimit();
    }

    void select(std::size_t anchor, std::size_t caret)
    {
        st_.anchor = snap(anchor);
        st_.caret = snap(caret);
        changed();
    }

    void moveTo(std::size_t pos, bool extend)
    {
        st_.caret = snap(pos);
        if (!extend)
            st_.anchor = st_.caret;
        changed();
        if (extend)
            offerPrimary();
    }

    std::size_t previous(std::size_t pos) const
    {
        const auto starts = CharacterStarts(text());
        auto it = std::lower_bound(starts.begin(), starts.end(), pos);
        return it == starts.begin() ? 0 : *(it - 1);
    }
    std::size_t next(std::size_t pos) const
    {
        const auto starts = CharacterStarts(text());
        auto it = std::upper_bound(starts.begin(), starts.end(), pos);
        return it == starts.end() ? text().size() : *it;
    }
    // Word steps: over blanks, then over the rest of a word.
    std::size_t wordLeft(std::size_t pos) const
    {
        while (pos > 0 && text()[previous(pos)] == ' ')
            pos = previous(pos);
        while (pos > 0 && text()[previous(pos)] != ' ')
            pos = previous(pos);
        return pos;
    }
    std::size_t wordRight(std::size_t pos) const
    {
        while (pos < text().size() && text()[pos] != ' ')
            pos = next(pos);
        while (pos < text().size() && text()[pos] == ' ')
            pos = next(pos);
        return pos;
    }

    // A word for a double click: the run of blanks, or of anything else, that
    // the character at pos belongs to.
    std::pair<std::size_t, std::size_t> wordAround(std::size_t pos) const
    {
        if (text().empty())
            return { 0, 0 };
        if (pos >= text().size())
            pos = previous(text().size());
        const bool blank = text()[pos] == ' ';
        std::size_t from = pos, to = next(pos);
        while (from > 0 && (text()[previous(from)] == ' ') == blank)
            from = previous(from);
        while (to < text().size() && (text()[to] == ' ') == blank)
            to = next(to);
        return { from, to };
    }

    static bool insertMode() { return WinQuerySysValue(HWND_DESKTOP, SV_INSERTMODE) != FALSE; }
    void toggleInsertMode()
    {
        WinSetSysValue(HWND_DESKTOP, SV_INSERTMODE, insertMode() ? FALSE : TRUE);
        changed(); // the caret changes its shape
    }

    // One typed character (locale encoding): it replaces the selection, or
    // in overtype the character under the caret, or is inserted. One that
    // does not fit in the room this leaves changes nothing: no selection or
    // old character is lost to a key that typed nothing.
    bool type(std::string_view ch)
    {
        std::size_t from = selMin(), to = selMax();
        if (from == to && !insertMode() && to < text().size())
            to = next(to);
        if (text().size() - (to - from) + ch.size() > st_.limit)
            return false;
        st_.anchor = from;
        st_.caret = to;
        return replaceSelection(ch);
    }

    // Replaces the selection with `insert` (locale encoding, whole
    // characters), cut to what the limit leaves room for; false when nothing
    // changed.
    bool replaceSelection(std::string_view insert)
    {
        const std::size_t room = st_.limit - std::min(st_.limit, text().size() - (selMax() - selMin()));
        insert = insert.substr(0, FitPrefix(insert, room));
        if (insert.empty() && !hasSelection())
            return false;
        const std::size_t at = selMin();
        std::string edited = text();
        edited.replace(at, selMax() - at, insert);
        store(std::move(edited));
        st_.caret = st_.anchor = at + insert.size();
        changed();
        return true;
    }

    // ---- clipboard
    bool copy()
    {
        return hasSelection() && SetClipboardText(ToUtf8(selection()), false);
    }
    bool paste(bool primary)
    {
        const auto clip = QueryClipboardText(primary);
        if (!clip)
            return false;
        const std::size_t room = st_.limit - std::min(st_.limit, text().size() - (selMax() - selMin()));
        const std::string clean = CleanPaste(*clip, room);
        if (clean.empty())
            return false;
        return replaceSelection(clean);
    }
    void offerPrimary()
    {
        if (hasSelection())
            SetClipboardText(ToUtf8(selection()), true);
    }

    // ---- looks
    Layout layout() const
    {
        Layout l;
        l.starts = CharacterStarts(text());
        const ControlFont font = WindowFont(hwnd_);
        l.xs.reserve(l.starts.size());
        LONG x = 0;
        for (std::size_t k = 0; k < l.starts.size(); ++k) {
            l.xs.push_back(x);
            if (k + 1 < l.starts.size())
                x += font.measure(std::string_view(text()).substr(l.starts[k], l.starts[k + 1] - l.starts[k]));
        }
        return l;
    }
    LONG margin() const { return (StyleOf(hwnd_) & ES_MARGIN) ? kMarginLines * BorderWidth() : 0; }
    // Where the text starts: right of the caret's column, and further by what
    // the first character's ink reaches left of it (a "j"), so that the caret
    // before it never stands on its ink.
    LONG lead() const { return WindowFont(hwnd_).overhangLeft(text()); }
    LONG textLeft() const { return margin() + BorderWidth() + lead(); }
    LONG visibleWidth() const
    {
        return std::max<LONG>(1, ExtentOf(hwnd_).cx - 2 * (margin() + BorderWidth()) - lead());
    }

    // The start of the character under x (window coordinates); the last
    // character's past the end of the text.
    std::size_t charAt(LONG x) const
    {
        const Layout l = layout();
        const LONG tx = x - textLeft() + st_.scroll;
        std::size_t k = 0;
        while (k + 2 < l.starts.size() && l.xs[k + 1] <= tx)
            ++k;
        return l.starts[k];
    }

    // Where the caret stands, in pels from the text's left end: a bar one line
    // wide left of the boundary, and of the ink of the character after it,
    // when inserting; a block over the character after it when overtyping
    // (as wide as an "x" at the end of the text).
    struct CaretBox {
        LONG x, width;
    };
    CaretBox caretBox(const Layout& l) const
    {
        const LONG at = l.xOf(st_.caret);
        if (insertMode()) {
            const LONG bar = BorderWidth();
            return { at - bar - WindowFont(hwnd_).overhangLeft(std::string_view(text()).substr(st_.caret)), bar };
        }
        const LONG width = st_.caret < text().size() ? l.xOf(next(st_.caret)) - at : WindowFont(hwnd_).measure("x");
        return { at, std::max<LONG>(1, width) };
    }

    // The character boundary nearest to x (window coordinates).
    std::size_t hit(LONG x) const
    {
        const Layout l = layout();
        const LONG tx = x - textLeft() + st_.scroll;
        std::size_t best = 0;
        for (std::size_t k = 0; k < l.xs.size(); ++k)
            if (std::abs(l.xs[k] - tx) < std::abs(l.xs[best] - tx))
                best = k;
        return l.starts[best];
    }

    void paint(HPS hps) const;

    // The caret shows at once after anything the user did, then blinks.
    void restartBlink()
    {
        if (!HasFocus(hwnd_))
            return;
        st_.caretShown = true;
        WinStartTimer(WinQueryAnchorBlock(hwnd_), hwnd_, kCaretTimer, kBlinkMs);
    }

private:
    // A text set from outside: cut to the limit, caret at its start.
    void sync()
    {
        std::string now = TextOf(hwnd_);
        if (now == st_.text)
            return;
        if (const std::size_t fit = FitPrefix(now, st_.limit); fit < now.size()) {
            now.resize(fit);
            store(std::move(now));
        } else {
            st_.text = std::move(now);
        }
        st_.anchor = st_.caret = 0;
        st_.scroll = 0;
    }
    void cutToLimit()
    {
        if (text().size() <= st_.limit)
            return;
        store(text().substr(0, FitPrefix(text(), st_.limit)));
        st_.anchor = std::min(st_.anchor, text().size());
        st_.caret = std::min(st_.caret, text().size());
        changed();
    }
    std::size_t snap(std::size_t pos) const
    {
        pos = std::min(pos, text().size());
        const auto starts = CharacterStarts(text());
        return *(std::upper_bound(starts.begin(), starts.end(), pos) - 1);
    }
    // Keeps the caret in view and the view on the text, then redraws.
    void changed()
    {
        const Layout l = layout();
        const LONG caretX = l.xOf(st_.caret);
        const CaretBox box = caretBox(l);
        // An overtype block is in view whole; the bar stands left of caretX,
        // in the room left of the text if need be.
        const LONG caretEnd = std::max(caretX + 1, box.x + box.width);
        const LONG room = textLeft() - margin();
        const LONG visible = visibleWidth();
        if (caretX < st_.scroll || box.x < st_.scroll - room)
            st_.scroll = std::max<LONG>(0, std::min(caretX, box.x + room));
        else if (caretEnd > st_.scroll + visible)
            st_.scroll = caretEnd - visible;
        const LONG end = std::max(l.width() + 1, caretEnd);
        if (end - st_.scroll < visible)
            st_.scroll = std::max<LONG>(0, end - visible);
        restartBlink();
        WinInvalidateRect(hwnd_, nullptr, FALSE);
    }
    // The field's text, in the window too; the field sees its own text come
    // back in WM_SETWINDOWPARAMS as nothing new.
    void store(std::string text)
    {
        st_.text = std::move(text);
        WinSetWindowText(hwnd_, st_.text.c_str());
    }

    HWND hwnd_;
    FieldState& st_;
};

void Field::paint(HPS hps) const
{
    const PsCanvas c(hps);
    cairo_t* cr = c.cr();
    if (!cr)
        return;
    const Extent size = ExtentOf(hwnd_);
    const double cw = size.cx, ch = size.cy;
    c.fill(0, 0, cw, ch, CLR_WHITE);
    const LONG m = margin();
    if (m > 0) {
        // sunken: shadow above and left, light below and right
        const double l = c.line();
        c.bevel(0, 0, cw, ch, CLR_DARKGRAY, CLR_WHITE);
        c.bevel(l, l, cw - 2 * l, ch - 2 * l, CLR_BLACK, CLR_PALEGRAY);
    }
    const ControlFont font = WindowFont(hwnd_);
    const Layout l = layout();
    const bool focused = HasFocus(hwnd_);
    const double innerH = ch - 2 * m;
    const double top = m + std::floor((innerH - font.height()) / 2);
    const double baseline = top + font.ascent();
    const double x0 = textLeft() - st_.scroll;

    cairo_save(cr);
    cairo_rectangle(cr, m, m, cw - 2 * m, innerH);
    cairo_clip(cr);
    const std::string_view all = text();
    const std::size_t a = focused ? selMin() : 0;
    const std::size_t b = focused ? selMax() : 0;
    c.setColor(CLR_BLACK);
    font.draw(cr, x0, baseline, all.substr(0, a));
    if (b > a) {
        const double sx = x0 + l.xOf(a);
        c.fill(sx, top, l.xOf(b) - l.xOf(a), font.height(), CLR_DARKBLUE);
        c.setColor(CLR_WHITE);
        font.draw(cr, sx, baseline, all.substr(a, b - a));
    }
    c.setColor(CLR_BLACK);
    font.draw(cr, x0 + l.xOf(b), baseline, all.substr(b));
    if (focused && st_.caretShown) {
        const CaretBox box = caretBox(l);
        if (insertMode()) {
            c.fill(x0 + box.x, top, box.width, font.height(), CLR_BLACK);
        } else {
            // inverted, so the character under the block still reads
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            c.fill(x0 + box.x, top, box.width, font.height(), CLR_WHITE);
            cairo_restore(cr);
        }
    }
    cairo_restore(cr);
}

MRESULT Result(bool b) { return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(b ? TRUE : FALSE)); }

// The editing keys; false for a key that belongs to the owner.
bool CharMessage(Field& f, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    if (flags & (KC_KEYUP | KC_ALT))
        return false;
    const bool shift = flags & KC_SHIFT;
    const bool ctrl = flags & KC_CTRL;
    if (flags & KC_VIRTUALKEY) {
        switch (SHORT2FROMMP(mp2)) {
        case VK_LEFT:
            f.moveTo(ctrl ? f.wordLeft(f.caret()) : f.previous(f.caret()), shift);
            return true;
        case VK_RIGHT:
            f.moveTo(ctrl ? f.wordRight(f.caret()) : f.next(f.caret()), shift);
            return true;
        case VK_HOME:
            f.moveTo(0, shift);
            return true;
        case VK_END:
            f.moveTo(f.text().size(), shift);
            return true;
        case VK_BACKSPACE:
            if (!f.hasSelection())
                f.select(ctrl ? f.wordLeft(f.caret()) : f.previous(f.caret()), f.caret());
            f.replaceSelection({});
            return true;
        case VK_DELETE:
            if (shift) {
                if (f.copy())
                    f.replaceSelection({});
                return true;
            }
            if (!f.hasSelection())
                f.select(f.caret(), f.next(f.caret()));
            f.replaceSelection({});
            return true;
        case VK_INSERT:
            if (ctrl)
                f.copy();
            else if (shift)
                f.paste(false);
            else
                f.toggleInsertMode();
            return true;
        default:
            break;
        }
    }
    if (!(flags & KC_CHAR))
        return false;
    char32_t ch = SHORT1FROMMP(mp2);
    if (ctrl) {
        // Ctrl with a letter: the letter, or the control character it types.
        if (ch >= 1 && ch <= 26)
            ch += 'a' - 1;
        switch (ch | 0x20) {
        case 'a':
            f.select(0, f.text().size());
            f.offerPrimary();
            return true;
        case 'c':
            f.copy();
            return true;
        case 'x':
            if (f.copy())
                f.replaceSelection({});
            return true;
        case 'v':
            f.paste(false);
            return true;
        default:
            return false;
        }
    }
    if (IsControl(ch))
        return false;
    if (ch >= 0xD800 && ch <= 0xDFFF)
        return true; // half a character: nothing to type
    if (const std::string encoded = Encode(ch); !encoded.empty())
        f.type(encoded);
    return true;
}

} // namespace

[[gnu::cold]] MRESULT EntryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        if (!SetControlData(hwnd, std::make_unique<FieldState>()))
            return nullptr;
        if (StyleOf(hwnd) & ES_MARGIN) {
            // The margin lies around the rectangle the field was given.
            POINTL at { 0, 0 };
            WinMapWindowPoints(hwnd, WinQueryWindow(hwnd, QW_PARENT), &at, 1);
            const Extent size = ExtentOf(hwnd);
            const LONG m = kMarginLines * BorderWidth();
            WinSetWindowPos(
                hwnd, NULLHANDLE, at.x - m, at.y - m, size.cx + 2 * m, size.cy + 2 * m, SWP_MOVE | SWP_SIZE);
        }
    }
    const HAB hab = WinQueryAnchorBlock(hwnd);
    if (msg == WM_DESTROY) {
        WinStopTimer(hab, hwnd, kCaretTimer);
        if (WinQueryCapture(HWND_DESKTOP) == hwnd)
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        return nullptr;
    }
    FieldState* state = ControlDataOf<FieldState>(hwnd);
    if (!state) {
        if (!SetControlData(hwnd, std::make_unique<FieldState>()))
            return nullptr;
        state = ControlDataOf<FieldState>(hwnd);
    }
    FieldState& st = *state;
    Field f(hwnd, st);
    switch (msg) {
    case WM_CREATE:
        return nullptr;
    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        f.paint(hps);
        WinEndPaint(hps);
        return nullptr;
    }
    case WM_SETFOCUS:
        if (SHORT1FROMMP(mp2)) {
            f.restartBlink();
        } else {
            WinStopTimer(hab, hwnd, kCaretTimer);
            st.caretShown = false;
            st.dragging = false;
            if (WinQueryCapture(HWND_DESKTOP) == hwnd)
                WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return nullptr;
    case WM_TIMER:
        if (SHORT1FROMMP(mp1) != kCaretTimer)
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        st.caretShown = !st.caretShown && HasFocus(hwnd);
        if (!HasFocus(hwnd))
            WinStopTimer(hab, hwnd, kCaretTimer);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return nullptr;
    case WM_BUTTON1DOWN:
        WinSetFocus(HWND_DESKTOP, hwnd);
        if (!WinIsWindow(hab, hwnd))
            return Result(true);
        f.moveTo(f.hit(static_cast<SHORT>(SHORT1FROMMP(mp1))), (SHORT2FROMMP(mp2) & KC_SHIFT) != 0);
        st.dragging = true;
        WinSetCapture(HWND_DESKTOP, hwnd);
        return Result(true);
    case WM_BUTTON1DBLCLK: {
        WinSetFocus(HWND_DESKTOP, hwnd);
        if (!WinIsWindow(hab, hwnd))
            return Result(true);
        const auto [from, to] = f.wordAround(f.charAt(static_cast<SHORT>(SHORT1FROMMP(mp1))));
        f.select(from, to);
        f.offerPrimary();
        st.dragging = false;
        return Result(true);
    }
    case WM_MOUSEMOVE:
        if (st.dragging)
            f.moveTo(f.hit(static_cast<SHORT>(SHORT1FROMMP(mp1))), true);
        return Result(true);
    case WM_BUTTON1UP:
        if (st.dragging) {
            st.dragging = false;
            if (WinQueryCapture(HWND_DESKTOP) == hwnd)
                WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        }
        return Result(true);
    case WM_BUTTON3DOWN:
        WinSetFocus(HWND_DESKTOP, hwnd);
        if (!WinIsWindow(hab, hwnd))
            return Result(true);
        f.moveTo(f.hit(static_cast<SHORT>(SHORT1FROMMP(mp1))), false);
        f.paste(true);
        return Result(true);
    case WM_CHAR:
        if (CharMessage(f, mp1, mp2))
            return Result(true);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case EM_SETTEXTLIMIT:
        f.setLimit(SHORT1FROMMP(mp1));
        return Result(true);
    case EM_SETSEL:
        f.select(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        return Result(true);
    case EM_QUERYSEL:
        return MPFROM2SHORT(static_cast<USHORT>(f.selMin()), static_cast<USHORT>(f.selMax()));
    case EM_COPY:
        return Result(f.copy());
    case EM_CUT:
        return Result(f.copy() && f.replaceSelection({}));
    case EM_CLEAR:
        return Result(f.hasSelection() && f.replaceSelection({}));
    case EM_PASTE:
        return Result(f.paste(false));
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace pm
