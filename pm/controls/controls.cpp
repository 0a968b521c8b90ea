// The platform's own control classes: static texts, group boxes, frames,
// icons and bitmaps (WC_STATIC), and push buttons and check boxes
// (WC_BUTTON). They draw in PM's dialog look: pale gray ground, black text,
// three-dimensional buttons. At the end: the table of every built-in class.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "controls.h"
#include "focus_mark.h"

namespace pm {
namespace {

constexpr LONG kDialogGround = CLR_PALEGRAY;

// A control's text with its mnemonic marker taken out.
struct Label {
    std::string text;
    std::size_t mnemonic = std::string::npos; // byte offset of the marked character
};

Label LabelOf(const std::string& raw)
{
    Label l;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '~' && i + 1 < raw.size() && l.mnemonic == std::string::npos) {
            l.mnemonic = l.text.size();
            continue;
        }
        l.text += raw[i];
    }
    return l;
}

// Where a label stands in a rectangle given top-down (flags are DT_*
// alignments): its text's left end and the top of its line.
struct PlacedLabel {
    Label label;
    double x = 0;
    double top = 0;
};

PlacedLabel PlaceLabel(
    const ControlFont& font, const std::string& raw, double x0, double y0, double w, double h, ULONG flags)
{
    PlacedLabel p { LabelOf(raw), x0, y0 };
    const int width = font.measure(p.label.text);
    if (flags & DT_CENTER)
        p.x = x0 + std::floor((w - width) / 2);
    else if (flags & DT_RIGHT)
        p.x = x0 + w - width;
    if (flags & DT_VCENTER)
        p.top = y0 + std::floor((h - font.height()) / 2);
    else if (flags & DT_BOTTOM)
        p.top = y0 + h - font.height();
    return p;
}

// The mnemonic's underline, a line below the baseline under the marked
// character; nothing without a mnemonic.
struct Underline {
    double x = 0, y = 0, w = 0, h = 0;
};

std::optional<Underline> UnderlineOf(const ControlFont& font, const PlacedLabel& p, double line)
{
    const Label& l = p.label;
    if (l.mnemonic == std::string::npos)
        return std::nullopt;
    const auto starts = CharacterStarts(std::string_view(l.text).substr(l.mnemonic));
    const std::size_t len = starts.size() > 1 ? starts[1] : 0;
    return Underline { p.x + font.measure(std::string_view(l.text).substr(0, l.mnemonic)), p.top + font.ascent() + line,
        static_cast<double>(font.measure(std::string_view(l.text).substr(l.mnemonic, len))), line };
}

// Pels that ink may cover, ends past the last; empty when right <= left or
// bottom <= top.
struct InkBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    void add(const InkBox& b)
    {
        if (b.empty())
            return;
        if (empty()) {
            *this = b;
            return;
        }
        left = std::min(left, b.left);
        top = std::min(top, b.top);
        right = std::max(right, b.right);
        bottom = std::max(bottom, b.bottom);
    }
};

// A placed label's ink and underline (`own`), and what it takes from the
// room round it for the focus mark to keep clear of (`room`): across, its
// own; down, as much as a label with capitals, a descender and a mnemonic
// would take, so that the labels of a row of buttons stand on one baseline
// and their marks alike, whatever their letters.
struct LabelInk {
    InkBox own;
    InkBox room;
};

LabelInk InkOf(const ControlFont& font, const PlacedLabel& p, double line)
{
    const double baseline = p.top + font.ascent();
    auto inkAt = [&](std::string_view text) {
        const ControlFont::Ink ink = font.ink(text);
        return InkBox { p.x + ink.left, baseline + ink.top, p.x + ink.right, baseline + ink.bottom };
    };
    LabelInk ink { inkAt(p.label.text), {} };
    if (const auto u = UnderlineOf(font, p, line))
        ink.own.add({ u->x, u->y, u->x + u->w, u->y + u->h });
    InkBox down = ink.own;
    down.add(inkAt("Hg"));
    down.add({ p.x, baseline + line, p.x + 1, baseline + 2 * line });
    ink.room = { ink.own.left, down.top, ink.own.right, down.bottom };
    return ink;
}

// A direction through a control as the focus mark's layout takes it.
MarkRoom Room(double low, double high, double inkLow, double inkHigh, double from, double to)
{
    return { static_cast<LONG>(low), static_cast<LONG>(high), static_cast<LONG>(std::floor(inkLow)),
        static_cast<LONG>(std::ceil(inkHigh)), static_cast<LONG>(from), static_cast<LONG>(to) };
}

// Draws a placed label moved by (dx, dy), clipped to a rectangle.
void DrawPlacedLabel(const PsCanvas& c, const ControlFont& font, const PlacedLabel& placed, double dx, double dy,
    double x0, double y0, double w, double h, LONG colour)
{
    PlacedLabel p = placed;
    p.x += dx;
    p.top += dy;
    cairo_t* cr = c.cr();
    cairo_save(cr);
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_clip(cr);
    c.setColor(colour);
    font.draw(cr, p.x, p.top + font.ascent(), p.label.text);
    if (const auto u = UnderlineOf(font, p, c.line())) {
        cairo_rectangle(cr, u->x, u->y, u->w, u->h);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Draws a label in a rectangle given top-down: flags are DT_* alignments.
void DrawLabel(const PsCanvas& c, const ControlFont& font, const std::string& raw, double x0, double y0, double w,
    double h, ULONG flags, LONG colour)
{
    DrawPlacedLabel(c, font, PlaceLabel(font, raw, x0, y0, w, h, flags), 0, 0, x0, y0, w, h, colour);
}

// ------------------------------------------------------------------ static
// What a static shows beyond its text: the resource of a picture.
struct StaticState : ControlData {
    USHORT resource = 0;
};

} // namespace

[[gnu::cold]] MRESULT StaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        if (const auto* given = static_cast<const StaticControlData*>(mp1);
            given && given->cb >= sizeof(StaticControlData) && given->resource) {
            auto state = std::make_unique<StaticState>();
            state->resource = given->resource;
            SetControlData(hwnd, std::move(state));
        }
        return nullptr;
    }
    if (msg != WM_PAINT)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    if (WinIsWindow(NULLHANDLE, hwnd)) {
        const PsCanvas c(hps);
        const ControlFont font = WindowFont(hwnd);
        const Extent size = ExtentOf(hwnd);
        const ULONG style = StyleOf(hwnd);
        const std::string text = TextOf(hwnd);
        const double cw = size.cx, ch = size.cy;
        switch (style & 0x7F) {
        case SS_TEXT:
            c.fill(0, 0, cw, ch, kDialogGround);
            DrawLabel(c, font, text, 0, 0, cw, ch, style & (DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM), CLR_BLACK);
            break;
        case SS_GROUPBOX: {
            // A frame whose top edge runs through the middle of its title,
            // which stands a few lines in from the corner, with a gap of two
            // lines either side of it.
            const double l1 = c.line();
            const double mid = std::floor(font.height() / 2.0);
            c.frame(0, mid, cw, ch - mid, CLR_DARKGRAY);
            c.frame(l1, mid + l1, cw - 2 * l1, ch - mid - 2 * l1, CLR_WHITE);
            const Label l = LabelOf(text);
            if (!l.text.empty()) {
                const double tw = font.measure(l.text) + 4 * l1;
                c.fill(6 * l1, 0, tw, font.height(), kDialogGround);
                DrawLabel(c, font, text, 8 * l1, 0, tw, font.height(), DT_LEFT, CLR_BLACK);
            }
            break;
        }
        case SS_FGNDFRAME:
            c.frame(0, 0, cw, ch, CLR_BLACK);
            break;
        case SS_FGNDRECT:
            c.fill(0, 0, cw, ch, CLR_BLACK);
            break;
        case SS_ICON:
        case SS_BITMAP: {
            c.fill(0, 0, cw, ch, kDialogGround);
            const ULONG type = (style & 0x7F) == SS_ICON ? RT_POINTER : RT_BITMAP;
            if (const StaticState* state = ControlDataOf<StaticState>(hwnd))
                c.picture(type, state->resource, 0, 0, cw, ch);
            break;
        }
        default:
            c.fill(0, 0, cw, ch, kDialogGround);
            break;
        }
    }
    WinEndPaint(hps);
    return nullptr;
}

namespace {

// ------------------------------------------------------------------ button
} // namespace

bool IsPushButton(HWND hwnd)
{
    char name[8];
    WinQueryClassName(hwnd, sizeof name, name);
    return std::string_view(name) == WC_BUTTON && (StyleOf(hwnd) & 0x0F) == BS_PUSHBUTTON;
}

HWND DefaultButton(HWND parent)
{
    if (const HWND focus = WinQueryFocus(HWND_DESKTOP);
        focus != NULLHANDLE && WinQueryWindow(focus, QW_PARENT) == parent && IsPushButton(focus))
        return focus;
    for (HWND c = WinQueryWindow(parent, QW_BOTTOM); c != NULLHANDLE; c = WinQueryWindow(c, QW_PREV)) {
        const ULONG style = StyleOf(c);
        if (IsPushButton(c) && (style & BS_DEFAULT) && (style & WS_VISIBLE) && !(style & WS_DISABLED))
            return c;
    }
    return NULLHANDLE;
}

namespace {

struct ButtonState : ControlData {
    bool pressed = false; // the mouse or the space bar holds it down
    bool spaceDown = false; // the space bar went down on this button
    bool checked = false;
};

// The button's state, made with its window at WM_CREATE; nullptr for no
// window.
ButtonState* StateOf(HWND hwnd) { return ControlDataOf<ButtonState>(hwnd); }

ULONG Kind(HWND hwnd) { return StyleOf(hwnd) & 0x0F; }

// The buttons whose rim may change when the focus comes to or leaves a push
// button: the parent's default ones (the focused button repaints itself).
void InvalidateDefaultButtons(HWND hwnd)
{
    const HWND parent = WinQueryWindow(hwnd, QW_PARENT);
    for (HWND c = WinQueryWindow(parent, QW_BOTTOM); c != NULLHANDLE; c = WinQueryWindow(c, QW_PREV))
        if (c != hwnd && IsPushButton(c) && (StyleOf(c) & BS_DEFAULT))
            WinInvalidateRect(c, nullptr, FALSE);
}

// pointer: the mouse clicked it, rather than a key or BM_CLICK.
void Click(HWND hwnd, bool pointer)
{
    const HWND owner = NotifyTarget(hwnd);
    const USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    if (Kind(hwnd) == BS_AUTOCHECKBOX) {
        if (ButtonState* state = StateOf(hwnd))
            state->checked = !state->checked;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMHWND(hwnd));
        return;
    }
    if (Kind(hwnd) == BS_CHECKBOX) {
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMHWND(hwnd));
        return;
    }
    WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, pointer ? TRUE : FALSE));
}

// A push button's focus mark stands a line inside its bevel. It is laid out
// for the focused look (the heavy rim), whatever the button shows now, so
// that its label stands still as the focus and the emphasis come and go:
// the label is centred in the room inside the bevel, which is the same
// whichever the rim.
FocusMark PushButtonMark(const LabelInk& ink, double cw, double ch, double line)
{
    const double inside = 3 * line, gap = LeastGap(static_cast<LONG>(line));
    const InkBox& r = ink.room;
    return LayFocusMark(Room(inside + gap, cw - inside - gap, r.left, r.right, inside + line, cw - inside - line),
        Room(inside + gap, ch - inside - gap, r.top, r.bottom, inside + line, ch - inside - line),
        static_cast<LONG>(line));
}

// A check box's focus mark stands round its label's text box: a line of
// ground off the text across, straight against the text box down, which
// the capitals reach. It keeps the least gap off the box.
FocusMark CheckBoxMark(
    const ControlFont& font, const PlacedLabel& label, double boxRight, double cw, double ch, double line)
{
    const double gap = LeastGap(static_cast<LONG>(line));
    const double textWidth = font.measure(label.label.text);
    const InkBox r = InkOf(font, label, line).room;
    return LayFocusMark(Room(boxRight + gap, cw, r.left, r.right, label.x - 2 * line, label.x + textWidth + 2 * line),
        Room(0, ch, r.top, r.bottom, label.top - line, label.top + font.height() + line), static_cast<LONG>(line));
}

void DrawMark(const PsCanvas& c, const FocusMark& m)
{
    c.dottedFrame(m.left, m.top, m.right - m.left, m.bottom - m.top, m.dot);
}

[[gnu::cold]] void PaintButton(HWND hwnd, const ButtonState& state)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    {
        const PsCanvas c(hps);
        const ControlFont font = WindowFont(hwnd);
        const Extent size = ExtentOf(hwnd);
        const std::string text = TextOf(hwnd);
        const double cw = size.cx, ch = size.cy;
        const bool focused = HasFocus(hwnd);
        const double l = c.line();
        c.fill(0, 0, cw, ch, kDialogGround);
        if (Kind(hwnd) == BS_AUTOCHECKBOX || Kind(hwnd) == BS_CHECKBOX) {
            // A line of ground left of the box and five between the box and
            // its label; the focus mark takes the fourth of those, so that
            // a line of ground keeps it off the text and three off the box.
            const double box = std::min<double>(ch - 2 * l, std::round(font.height() * 0.8));
            const double by = std::floor((ch - box) / 2);
            c.fill(l, by, box, box, CLR_WHITE);
            c.frame(l, by, box, box, CLR_BLACK);
            if (state.checked) {
                cairo_t* cr = c.cr();
                c.setColor(CLR_BLACK);
                cairo_set_line_width(cr, std::max(1.5, box / 7));
                cairo_move_to(cr, l + box * 0.2, by + box * 0.5);
                cairo_line_to(cr, l + box * 0.42, by + box * 0.75);
                cairo_line_to(cr, l + box * 0.8, by + box * 0.25);
                cairo_stroke(cr);
            }
            const double tx = l + box + 5 * l;
            const PlacedLabel label = PlaceLabel(font, text, tx, 0, cw - tx, ch, DT_VCENTER);
            const FocusMark mark = CheckBoxMark(font, label, l + box, cw, ch, l);
            DrawPlacedLabel(c, font, label, mark.labelDx, mark.labelDy, tx, 0, cw - tx, ch, CLR_BLACK);
            if (focused)
                DrawMark(c, mark);
        } else {
            // From the edge in: the black rim (two lines for the default
            // button's heavier one), a line of bevel, a line of face, the
            // focus mark, where the label leaves room for them.
            const bool isDefault = DefaultButton(WinQueryWindow(hwnd, QW_PARENT)) == hwnd;
            const double o = isDefault ? 2 * l : l;
            c.frame(0, 0, cw, ch, CLR_BLACK);
            if (isDefault)
                c.frame(l, l, cw - 2 * l, ch - 2 * l, CLR_BLACK);
            // raised when up, sunken while pressed
            const LONG light = state.pressed ? CLR_DARKGRAY : CLR_WHITE;
            const LONG dark = state.pressed ? CLR_WHITE : CLR_DARKGRAY;
            c.bevel(o, o, cw - 2 * o, ch - 2 * o, light, dark);
            const double inside = o + l;
            const PlacedLabel label
                = PlaceLabel(font, text, inside, inside, cw - 2 * inside, ch - 2 * inside, DT_CENTER | DT_VCENTER);
            const LabelInk ink = InkOf(font, label, l);
            const FocusMark mark = PushButtonMark(ink, cw, ch, l);
            const LONG shift = state.pressed ? PressShift(mark, static_cast<LONG>(std::ceil(ink.own.right)),
                                   static_cast<LONG>(std::ceil(ink.own.bottom)), c.line())
                                             : 0;
            DrawPlacedLabel(c, font, label, mark.labelDx + shift, mark.labelDy + shift, inside, inside, cw - 2 * inside,
                ch - 2 * inside, CLR_BLACK);
            if (focused)
                DrawMark(c, mark);
        }
    }
    WinEndPaint(hps);
}

} // namespace

[[gnu::cold]] MRESULT ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // A button that cannot keep its state refuses to be made.
    if (msg == WM_CREATE)
        return SetControlData(hwnd, std::make_unique<ButtonState>()) ? nullptr : reinterpret_cast<MRESULT>(TRUE);
    ButtonState* state = StateOf(hwnd);
    if (!state)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT:
        PaintButton(hwnd, *state);
        return nullptr;
    case WM_SETFOCUS:
        // The focus leaving takes a held space bar's press with it.
        if (!SHORT1FROMMP(mp2) && state->spaceDown) {
            state->spaceDown = false;
            state->pressed = false;
        }
        WinInvalidateRect(hwnd, nullptr, FALSE);
        if (Kind(hwnd) == BS_PUSHBUTTON)
            InvalidateDefaultButtons(hwnd);
        return nullptr;
    case WM_BUTTON1DOWN:
        if (!(StyleOf(hwnd) & BS_NOPOINTERFOCUS))
            WinSetFocus(HWND_DESKTOP, hwnd);
        // The focus moving may have ended the window.
        if (!(state = ControlDataOf<ButtonState>(hwnd)))
            return reinterpret_cast<MRESULT>(TRUE);
        state->pressed = true;
        WinSetCapture(HWND_DESKTOP, hwnd);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return reinterpret_cast<MRESULT>(TRUE);
    case WM_BUTTON1UP: {
        const bool wasPressed = state->pressed;
        state->pressed = false;
        if (WinQueryCapture(HWND_DESKTOP) == hwnd)
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        const auto x = static_cast<SHORT>(SHORT1FROMMP(mp1));
        const auto y = static_cast<SHORT>(SHORT2FROMMP(mp1));
        const Extent size = ExtentOf(hwnd);
        if (wasPressed && x >= 0 && y >= 0 && x < size.cx && y < size.cy)
            Click(hwnd, true);
        return reinterpret_cast<MRESULT>(TRUE);
    }
    case WM_CHAR: {
        const USHORT flags = SHORT1FROMMP(mp1);
        const USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        if (vk != VK_SPACE && (vk || SHORT1FROMMP(mp2) != ' '))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        // As in PM, the button goes down with the space bar and clicks when
        // it comes up: one click for each press that this button saw. The
        // keyboard's repeats change nothing, and the release of a press that
        // went to another window (the dialog that this one replaced) clicks
        // nothing.
        if (flags & KC_KEYUP) {
            if (state->spaceDown) {
                state->spaceDown = false;
                state->pressed = false;
                WinInvalidateRect(hwnd, nullptr, FALSE);
                Click(hwnd, false);
            }
        } else if (!(flags & KC_PREVDOWN) && !state->spaceDown && !state->pressed) {
            state->spaceDown = true;
            state->pressed = true;
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return reinterpret_cast<MRESULT>(TRUE);
    }
    case BM_CLICK:
        Click(hwnd, false);
        return nullptr;
    case BM_SETCHECK: {
        const bool was = state->checked;
        state->checked = SHORT1FROMMP(mp1) != 0;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(was));
    }
    case BM_QUERYCHECK:
        return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(state->checked));
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ------------------------------------------------------------ the classes
namespace {

// Every class that PM builds in but the frame, which is the window
// manager's own.
constexpr BuiltinClass kClasses[] = {
    // name, procedure, the style bits that tell the window manager about it
    { WC_STATIC, StaticProc, CS_MOUSETRANSPARENT },
    { WC_BUTTON, ButtonProc, 0 },
    { WC_ENTRYFIELD, EntryFieldProc, CS_TAKESTEXT },
    { WC_VALUESET, ValueSetProc, 0 },
};

} // namespace

std::span<const BuiltinClass> BuiltinControlClasses() { return kClasses; }

} // namespace pm
