// The dialog procedures: the Selection menu and the information dialogs.
#pragma once

#include "pm/pm.h"

MRESULT MenuDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT InfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
