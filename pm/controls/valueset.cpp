// The platform's value set (WC_VALUESET): a grid of items from which the user
// picks one, with the mouse or the arrow keys. A colour dialog uses it with
// VS_COLORINDEX items, each a colour index drawn as a filled cell.
//
// Cells are addressed as one 32-bit value, the row in the low 16 bits and the
// column in the high 16 bits, both counted from 1; row 1 is the top row.
//
// Selecting: VM_SELECTITEM moves the selection silently, as the program's
// own setting of the starting cell must not look like a pick. Only a pick by
// the user (mouse button 1 on a cell, a cursor key) notifies the owner with
// WM_CONTROL (id, VN_SELECT), mp2 the selected cell.
//
// Keys, as PM's value set takes them: the arrows step one cell and stop at
// the grid's edges; Home and End go to the ends of the selection's row, Page
// Up and Page Down to the top and bottom of its column, Ctrl+Home and
// Ctrl+End to the first and the last item. A key that finds the selection
// already where it leads picks nothing.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "controls.h"

namespace pm {
namespace {

constexpr LONG kGround = CLR_PALEGRAY;

struct Cell {
    USHORT row = 0;
    USHORT column = 0;
    bool operator==(const Cell&) const = default;
};

Cell CellFrom(MPARAM mp) { return { SHORT1FROMMP(mp), SHORT2FROMMP(mp) }; }
MRESULT ResultFrom(Cell c) { return MPFROM2SHORT(c.row, c.column); }

// The items of one value set and its selection.
class Grid : public ControlData {
public:
    Grid(USHORT rows, USHORT columns)
        : rows_(std::max<USHORT>(rows, 1))
        , columns_(std::max<USHORT>(columns, 1))
        , items_(static_cast<std::size_t>(rows_) * columns_, 0)
    {
    }

    USHORT rows() const { return rows_; }
    USHORT columns() const { return columns_; }
    bool contains(Cell c) const { return c.row >= 1 && c.row <= rows_ && c.column >= 1 && c.column <= columns_; }

    ULONG item(Cell c) const { return contains(c) ? items_[index(c)] : 0; }
    bool setItem(Cell c, ULONG value)
    {
        if (!contains(c))
            return false;
        items_[index(c)] = value;
        return true;
    }

    Cell selected() const { return selected_; }
    bool select(Cell c)
    {
        if (!contains(c))
            return false;
        selected_ = c;
        return true;
    }

private:
    std::size_t index(Cell c) const { return static_cast<std::size_t>(c.row - 1) * columns_ + (c.column - 1); }

    USHORT rows_;
    USHORT columns_;
    std::vector<ULONG> items_;
    Cell selected_ { 1, 1 };
};

Grid* GridOf(HWND hwnd) { return ControlDataOf<Grid>(hwnd); }

// A cell's box in the control, top-down pels.
struct Box {
    double x, y, w, h;
};

Box CellBox(Extent w, const Grid& g, Cell c)
{
    const double x0 = std::floor(static_cast<double>(w.cx) * (c.column - 1) / g.columns());
    const double x1 = std::floor(static_cast<double>(w.cx) * c.column / g.columns());
    const double y0 = std::floor(static_cast<double>(w.cy) * (c.row - 1) / g.rows());
    const double y1 = std::floor(static_cast<double>(w.cy) * c.row / g.rows());
    return { x0, y0, x1 - x0, y1 - y0 };
}

// The cell under a point in window coordinates (y up), if any.
Cell CellAt(Extent w, const Grid& g, LONG x, LONG y)
{
    if (x < 0 || y < 0 || x >= w.cx || y >= w.cy)
        return {};
    const LONG fromTop = w.cy - 1 - y;
    return { static_cast<USHORT>(fromTop * g.rows() / w.cy + 1), static_cast<USHORT>(x * g.columns() / w.cx + 1) };
}

void Fill(const PsCanvas& c, Box b, LONG colour) { c.fill(b.x, b.y, b.w, b.h, colour); }
void Outline(const PsCanvas& c, Box b, LONG colour) { c.frame(b.x, b.y, b.w, b.h, colour); }
void DottedOutline(const PsCanvas& c, Box b) { c.dottedFrame(b.x, b.y, b.w, b.h); }

Box Inset(Box b, double by) { return { b.x + by, b.y + by, b.w - 2 * by, b.h - 2 * by }; }

// Each cell, from its edge inwards, in lines of the display (PsCanvas::line()):
// one for the focus mark, one of ground that keeps it apart from the
// selection mark, two for the selection mark (black outside, white inside),
// then the item; with VS_ITEMBORDER the item has a dark-gray rim of its own.
// The focus mark needs the gap: drawn straight against the black rim it only
// thickens it, and two sets side by side then look alike whichever has the
// focus.
constexpr double kFocusMark = 0;
constexpr double kSelectionMark = 2;
constexpr double kItem = 4;

void Paint(HWND hwnd, const Grid& g)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    {
        const PsCanvas c(hps);
        if (c.cr()) {
            const Extent w = ExtentOf(hwnd);
            const ULONG style = StyleOf(hwnd);
            Fill(c, { 0, 0, static_cast<double>(w.cx), static_cast<double>(w.cy) }, kGround);
            const bool focused = HasFocus(hwnd);
            const double l = c.line();
            for (USHORT row = 1; row <= g.rows(); ++row)
                for (USHORT column = 1; column <= g.columns(); ++column) {
                    const Cell cell { row, column };
                    const Box box = CellBox(w, g, cell);
                    Box item = Inset(box, kItem * l);
                    if (style & VS_ITEMBORDER) {
                        Outline(c, item, CLR_DARKGRAY);
                        item = Inset(item, l);
                    }
                    if (style & VS_COLORINDEX)
                        Fill(c, item, static_cast<LONG>(g.item(cell)));
                    if (cell == g.selected()) {
                        Outline(c, Inset(box, kSelectionMark * l), CLR_BLACK);
                        Outline(c, Inset(box, (kSelectionMark + 1) * l), CLR_WHITE);
                        if (focused)
                            DottedOutline(c, Inset(box, kFocusMark * l));
                    }
                }
        }
    }
    WinEndPaint(hps);
}

// The user picked a cell: it becomes the selection and the owner hears of it.
void Pick(HWND hwnd, Grid& g, Cell cell)
{
    if (!g.select(cell))
        return;
    const HWND owner = NotifyTarget(hwnd);
    const USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, VN_SELECT), ResultFrom(cell));
}

// The cell a cursor key leads to from `from`; nothing for a key that is not
// the value set's. The selection stops at the grid's edges.
std::optional<Cell> Step(const Grid& g, Cell from, USHORT vk, bool ctrl)
{
    Cell to = from;
    if (ctrl) {
        if (vk == VK_HOME)
            return Cell { 1, 1 };
        if (vk == VK_END)
            return Cell { g.rows(), g.columns() };
        return std::nullopt;
    }
    switch (vk) {
    case VK_LEFT:
        to.column = static_cast<USHORT>(std::max(1, from.column - 1));
        break;
    case VK_RIGHT:
        to.column = std::min<USHORT>(g.columns(), static_cast<USHORT>(from.column + 1));
        break;
    case VK_UP:
        to.row = static_cast<USHORT>(std::max(1, from.row - 1));
        break;
    case VK_DOWN:
        to.row = std::min<USHORT>(g.rows(), static_cast<USHORT>(from.row + 1));
        break;
    case VK_HOME:
        to.column = 1;
        break;
    case VK_END:
        to.column = g.columns();
        break;
    case VK_PAGEUP:
        to.row = 1;
        break;
    case VK_PAGEDOWN:
        to.row = g.rows();
        break;
    default:
        return std::nullopt;
    }
    return to;
}

} // namespace

[[gnu::cold]] MRESULT ValueSetProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        ValueSetControlData data { sizeof(ValueSetControlData), 1, 1 };
        if (const auto* given = static_cast<const ValueSetControlData*>(mp1);
            given && given->cb >= sizeof(ValueSetControlData))
            data = *given;
        SetControlData(hwnd, std::make_unique<Grid>(data.rows, data.columns));
        return nullptr;
    }
    Grid* g = GridOf(hwnd);
    if (!g)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, *g);
        return nullptr;
    case WM_SETFOCUS:
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return nullptr;
    case WM_BUTTON1DOWN: {
        WinSetFocus(HWND_DESKTOP, hwnd);
        g = GridOf(hwnd);
        if (!g)
            return nullptr;
        const auto x = static_cast<SHORT>(SHORT1FROMMP(mp1));
        const auto y = static_cast<SHORT>(SHORT2FROMMP(mp1));
        Pick(hwnd, *g, CellAt(ExtentOf(hwnd), *g, x, y));
        return reinterpret_cast<MRESULT>(TRUE);
    }
    case WM_CHAR: {
        const USHORT flags = SHORT1FROMMP(mp1);
        const USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        const std::optional<Cell> to
            = (flags & KC_ALT) ? std::nullopt : Step(*g, g->selected(), vk, (flags & KC_CTRL) != 0);
        if (!to)
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        // The cursor keys are the value set's own, up or down: the dialog
        // must not take them to move the focus.
        if (!(flags & KC_KEYUP) && !(*to == g->selected()))
            Pick(hwnd, *g, *to);
        return reinterpret_cast<MRESULT>(TRUE);
    }
    case VM_SETITEM: {
        const bool done = g->setItem(CellFrom(mp1), LONGFROMMP(mp2));
        if (done)
            WinInvalidateRect(hwnd, nullptr, FALSE);
        return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(done));
    }
    case VM_QUERYITEM:
        return MRFROMLONG(g->item(CellFrom(mp1)));
    case VM_SELECTITEM: {
        const bool done = g->select(CellFrom(mp1));
        if (done)
            WinInvalidateRect(hwnd, nullptr, FALSE);
        return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(done));
    }
    case VM_QUERYSELECTEDITEM:
        return ResultFrom(g->selected());
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace pm
