// MenuDlgProc: the Selection menu. Every button but "Cancel" closes the menu
// first and then opens the dialog it names, or ends the program.
#include "app/zorvik.h"
#include "resources/resources.h"

// Acts on WM_COMMAND alone; a case that opens a dialog returns only after that modal dialog
// closes, with hwnd, dismissed but not yet destroyed, still serving as its owner.
MRESULT MenuDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_COMMAND)
        return WinDefDlgProc(hwnd, msg, mp1, mp2);

    switch (SHORT1FROMMP(mp1)) {
    case IDC_MENU_COLORS:
        WinDismissDlg(hwnd, TRUE);
        // Both must be taken before the dialog opens: ColorsDlgProc writes each pick straight into
        // ClockSettings, and its cancel copies these two back.
        savedForeground = ClockSettings.foregroundColor;
        savedBackground = ClockSettings.backgroundColor;
        WinDlgBox(HWND_DESKTOP, hwnd, ColorsDlgProc, NULLHANDLE, DLG_COLORS, nullptr);
        return 0;

    case IDC_MENU_INFO:
        WinDismissDlg(hwnd, TRUE);
        WinDlgBox(HWND_DESKTOP, hwnd, FormatDlgProc, NULLHANDLE, DLG_FORMAT, nullptr);
        return 0;

    case IDC_MENU_ABOUT:
        WinDismissDlg(hwnd, TRUE);
        WinDlgBox(HWND_DESKTOP, hwnd, InfoDlgProc, NULLHANDLE, DLG_ABOUT, nullptr);
        return 0;

    case IDC_HELP:
        WinDismissDlg(hwnd, TRUE);
        WinDlgBox(HWND_DESKTOP, hwnd, InfoDlgProc, NULLHANDLE, DLG_HELP, nullptr);
        return 0;

    case IDC_MENU_CLOSE:
        WinDismissDlg(hwnd, TRUE);
        // FALSE asks for the end; the Colours dialog passes TRUE here to restart the clock window.
        EndOrRestart(FALSE, AppContext.hmq, AppContext.hwndFrame);

    case DID_CANCEL:
        WinDismissDlg(hwnd, TRUE);
        return 0;

    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
