// FormatDlgProc: the display-format dialog. The entry field holds the format
// while it is edited; "Ok" copies it into ClockSettings.formatText and lets
// the clock refit itself at its next drawing. The profile is written only
// when all settings are saved.
#include <cstring>

#include "app/zorvik.h"
#include "resources/resources.h"

// The field's limit counts bytes: 150 of them and the terminator fill the
// format buffer exactly, and the field never splits a character, so what
// "Ok" reads back is whole.
static constexpr ULONG FORMAT_ENTRY_LIMIT = FORMAT_TEXT_SIZE - 1;

MRESULT FormatDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        // The limit first: the field cuts any text longer than its limit.
        WinSendDlgItemMsg(hwnd, IDC_FORMAT_ENTRY, EM_SETTEXTLIMIT, MPFROMSHORT(FORMAT_ENTRY_LIMIT), 0);
        WinSetWindowText(WinWindowFromID(hwnd, IDC_FORMAT_ENTRY), ClockSettings.formatText);
        return reinterpret_cast<MRESULT>(FALSE);

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            // Zeros behind the new text: the profile keeps no trace of the
            // old, longer format.
            std::memset(ClockSettings.formatText, 0, FORMAT_TEXT_SIZE);
            WinQueryWindowText(WinWindowFromID(hwnd, IDC_FORMAT_ENTRY), FORMAT_TEXT_SIZE, ClockSettings.formatText);
            resizePending = TRUE;
            WinDismissDlg(hwnd, TRUE);
            return 0;

        case DID_CANCEL:
            WinDismissDlg(hwnd, TRUE);
            return 0;

        case IDC_HELP:
            WinDlgBox(HWND_DESKTOP, hwnd, InfoDlgProc, NULLHANDLE, DLG_FORMAT_HELP, nullptr);
            return 0;

        default:
            return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }

    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
