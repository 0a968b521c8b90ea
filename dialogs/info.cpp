// InfoDlgProc: the About box, the help text and the format help. Any command
// closes them.
#include "app/zorvik.h"

MRESULT InfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        WinDismissDlg(hwnd, TRUE);
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
