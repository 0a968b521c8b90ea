// ColorsDlgProc: the Colours dialog. Two value sets of the same sixteen
// colours pick the text and the background colour, each pick taking effect
// at the clock's next tick; "~Save" stores the settings, "~Cancel" (or
// Escape) puts back the colours in force when "Colors..." was pressed, and
// "Thin Border" switches the border by restarting the clock window.
#include "app/zorvik.h"
#include "resources/resources.h"

namespace {

// The colour of the selected cell of one value set.
LONG SelectedColor(HWND hwnd, ULONG id)
{
    MRESULT cell = WinSendDlgItemMsg(hwnd, id, VM_QUERYSELECTEDITEM, 0, 0);
    return static_cast<LONG>(LONGFROMMR(WinSendDlgItemMsg(hwnd, id, VM_QUERYITEM, cell, 0)));
}

} // namespace

ULONG ColorToCell(LONG color)
{
    for (const PALETTECELL& cell : ProgramPalette())
        if (cell.color == color)
            return LONGFROMMP(MPFROM2SHORT(cell.row, cell.column));
    return LONGFROMMP(MPFROM2SHORT(2, 7)); // shown as CLR_DARKGRAY
}

MRESULT ColorsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        for (const PALETTECELL& cell : ProgramPalette()) {
            const MPARAM where = MPFROM2SHORT(cell.row, cell.column);
            const ULONG color = static_cast<ULONG>(cell.color);
            WinSendDlgItemMsg(hwnd, IDC_FG_SET, VM_SETITEM, where, MPFROMLONG(color));
            WinSendDlgItemMsg(hwnd, IDC_BG_SET, VM_SETITEM, where, MPFROMLONG(color));
        }
        // Selecting is silent: a colour outside the palette shows as the
        // dark-gray cell but stays in force until the user picks.
        WinSendDlgItemMsg(hwnd, IDC_FG_SET, VM_SELECTITEM, MPFROMLONG(ColorToCell(ClockSettings.foregroundColor)), 0);
        WinSendDlgItemMsg(hwnd, IDC_BG_SET, VM_SELECTITEM, MPFROMLONG(ColorToCell(ClockSettings.backgroundColor)), 0);
        if (ClockSettings.putInBorder)
            WinSendDlgItemMsg(hwnd, IDC_THIN_BORDER, BM_SETCHECK, MPFROMSHORT(1), 0);
        return MRFROMLONG(FALSE);

    case WM_CONTROL:
        switch (SHORT2FROMMP(mp1)) {
        case BN_CLICKED:
            if (SHORT1FROMMP(mp1) == IDC_THIN_BORDER) {
                // The check box has flipped its mark already. Any non-zero
                // value the profile held counts as "on", so the flip goes
                // to exactly 0 or 1.
                ClockSettings.putInBorder = ClockSettings.putInBorder ? 0 : 1;
                EndOrRestart(TRUE, AppContext.hmq, AppContext.hwndFrame);
            }
            return 0;

        case VN_SELECT:
            // Both colours follow the two selected cells, whichever set was
            // picked from: what the dialog shows is what the clock gets.
            ClockSettings.foregroundColor = SelectedColor(hwnd, IDC_FG_SET);
            ClockSettings.backgroundColor = SelectedColor(hwnd, IDC_BG_SET);
            return 0;

        default:
            return WinDefDlgProc(hwnd, msg, mp1, mp2);
        }

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDC_SAVE:
            SaveSettings();
            WinDismissDlg(hwnd, TRUE);
            return 0;

        case DID_CANCEL:
            ClockSettings.foregroundColor = savedForeground;
            ClockSettings.backgroundColor = savedBackground;
            WinDismissDlg(hwnd, TRUE);
            return 0;

        default:
            return 0; // the dialog stays open
        }

    default:
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}
