// The platform's own controls, pm/controls: the classes that PM builds in and
// the dialog manager that puts them together.
//   controls.cpp    the class table (start reading here), static texts,
//                   group boxes, frames and pictures (WC_STATIC), push buttons
//                   and check boxes (WC_BUTTON)
//   entryfield.cpp  the single-line entry field (WC_ENTRYFIELD)
//   valueset.cpp    the value set (WC_VALUESET)
//   focus_mark.cpp  where a button's dotted focus mark stands beside its
//                   label, and how far the label gives way to it
//   dialog.cpp      WinDlgBox, WinDismissDlg, WinDefDlgProc: dialogs from the
//                   program's templates, run modally
// The window manager registers the classes from BuiltinControlClasses(),
// which the runtime hands it (pm/builtin.h); it links no control.
// The room sees only the public headers: pm/pm.h for the calls, pm/drawing.h
// to draw with, pm/builtin.h for what the window manager keeps for a control
// (its state, the clipboard, modality). A control's state lives in its
// window (SetControlData) and goes with it.
#pragma once

#include <string>

#include "pm/builtin.h"
#include "pm/drawing.h"
#include "pm/pm.h"

namespace pm {

// The procedures of the built-in classes.
MRESULT StaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EntryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ValueSetProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// A push button of WC_BUTTON (not a check box).
bool IsPushButton(HWND hwnd);

// The push button among a window's children that shows the heavy default
// rim and that Enter presses: the focused push button, else the first
// visible, enabled one with BS_DEFAULT; NULLHANDLE for none. The emphasis
// follows the focus, so a button asks this when it paints.
HWND DefaultButton(HWND parent);

// A static's control data at WinCreateWindow: the pointer (SS_ICON) or bitmap
// (SS_BITMAP) resource that it shows.
struct StaticControlData {
    USHORT cb;
    USHORT resource;
};

// A value set's control data at WinCreateWindow: the size of its grid. Eight
// bytes, as a dialog template holds them; without it the grid is one item.
struct ValueSetControlData {
    ULONG cb;
    USHORT rows;
    USHORT columns;
};
static_assert(sizeof(ValueSetControlData) == 8);

// ---- a window as a control reads it
inline ULONG StyleOf(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }

inline std::string TextOf(HWND hwnd)
{
    std::string text(static_cast<std::size_t>(WinQueryWindowTextLength(hwnd)) + 1, '\0');
    text.resize(static_cast<std::size_t>(WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data())));
    return text;
}

// The window's size in pels.
struct Extent {
    LONG cx = 0;
    LONG cy = 0;
};

inline Extent ExtentOf(HWND hwnd)
{
    RECTL r {};
    WinQueryWindowRect(hwnd, &r);
    return { r.xRight - r.xLeft, r.yTop - r.yBottom };
}

// Where a control's notifications go: its owner, else its parent.
inline HWND NotifyTarget(HWND hwnd)
{
    const HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    return owner != NULLHANDLE ? owner : WinQueryWindow(hwnd, QW_PARENT);
}

inline bool HasFocus(HWND hwnd) { return WinQueryFocus(HWND_DESKTOP) == hwnd; }

// The width of the display's lines in whole pels (PsCanvas::line()), for
// what a control measures outside its paint.
inline LONG BorderWidth() { return WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER); }

} // namespace pm
