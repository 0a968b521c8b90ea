// The dialog procedures: the Selection menu and the information dialogs.
#pragma once

#include "pm/pm.h"

MRESULT MenuDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT InfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The display-format dialog: edits ClockSettings.formatText.
MRESULT FormatDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The Colours dialog, and the cell (row low, column high) of the palette that
// shows a colour index.
MRESULT ColorsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG ColorToCell(LONG color);
// The two colours as they were when "Colors..." was pressed: "~Cancel" puts
// them back.
extern LONG savedForeground;
extern LONG savedBackground;
