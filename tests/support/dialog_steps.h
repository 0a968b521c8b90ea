// Steps that work the program's dialogs as a user does (button 1 on the
// clock, a click on a control, a key) and looks at what the screen shows.
// Controls are found in the active dialog; points go from PM's bottom-up
// coordinates to the screen's top-down ones.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/headless_app.h"

namespace zorvik_test {

// The titles of the dialogs on the screen, bottom to top.
std::vector<std::string> OpenDialogs(HeadlessBackend& d);
// The visible dialog surface with this title.
std::optional<pm::SurfaceId> DialogSurface(HeadlessBackend& d, const std::string& title);

// The active window, and one of its controls.
HWND Dialog();
HWND Control(ULONG id);

// A point of a window, given from its top-left corner, on the screen.
pm::DevicePoint ScreenPoint(HWND hwnd, LONG x, LONG yFromTop);
pm::DevicePoint CentreOf(HWND hwnd);

// Mouse button 1 on the middle of the clock; `where` receives the point.
Step OpenMenu(pm::DevicePoint* where = nullptr);
// Mouse button 1 on the middle of a control of the active dialog.
Step Click(ULONG id);
Step Key(USHORT vk, USHORT modifiers = 0);
// A step that only looks; the program runs on after it.
Step Do(std::function<void(HeadlessBackend&)> f);

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b);

// A cell of a value set, as VM_QUERYSELECTEDITEM packs it (row low, column
// high), and the selected cell of a set of the active dialog.
struct Cell {
    USHORT row;
    USHORT column;
    bool operator==(const Cell&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Cell& c) { return os << "(" << c.row << ", " << c.column << ")"; }
inline Cell CellOf(ULONG packed) { return { static_cast<USHORT>(packed & 0xFFFF), static_cast<USHORT>(packed >> 16) }; }
inline Cell Selected(ULONG set) { return CellOf(LONGFROMMR(WinSendMsg(Control(set), VM_QUERYSELECTEDITEM, 0, 0))); }

} // namespace zorvik_test
