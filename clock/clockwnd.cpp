// ClientWndProc draws the time once a second and fits its frame to the text.
#include "clock/clockwnd.h"

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "clock/timetext.h"
#include "dialogs/dialogs.h"
#include "resources/resources.h"
#include "settings/settings.h"

BOOL resizePending = FALSE;

namespace {

// The width of the text that the frame was last fitted to, and of the text
// drawn last: a tick draws over the old text without erasing, so a day or
// month name that changes the width needs a bigger frame or a clean ground.
LONG fittedTextWidth = 0;
LONG drawnTextWidth = 0;

// The frame rectangle that holds a text box with the height margin, with
// its lower-left corner at (fit.xLeft, fit.yBottom) before the conversion;
// the frame's size is then (fit.xRight, fit.yTop).
void FitFrameToTextBox(HWND frame, const POINTL* textBox, RECTL* fit)
{
    fit->xRight = textBox[TXTBOX_BOTTOMRIGHT].x - textBox[TXTBOX_BOTTOMLEFT].x;
    fit->yTop = textBox[TXTBOX_TOPLEFT].y - textBox[TXTBOX_BOTTOMLEFT].y + TEXT_HEIGHT_MARGIN;
    WinCalcFrameRect(frame, fit, FALSE);
}

// The length of the longest prefix of text[0..length) that ends on a whole
// character: a double-byte character or a UTF-8 sequence cut by the limit is
// dropped rather than shown as a broken glyph.
ULONG WholeCharacters(const char* text, ULONG length)
{
    auto isLead = [](unsigned char b) {
        if (!haveLeadByteRanges || b == 0)
            return false;
        for (int i = 0; i < 16; i += 2) {
            if (LeadByteRanges[i] == 0 || LeadByteRanges[i + 1] == 0)
                break;
            if (b >= LeadByteRanges[i] && b <= LeadByteRanges[i + 1])
                return true;
        }
        return false;
    };
    if (haveLeadByteRanges && LeadByteRanges[0] != 0) {
        ULONG i = 0;
        while (i < length) {
            const ULONG size = isLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
            if (i + size > length)
                break;
            i += size;
        }
        return i;
    }
    // UTF-8: step back over a trailing sequence that is not complete.
    ULONG start = length;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 && length - start < 3)
        --start;
    if (start == 0)
        return length;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const ULONG need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return need > 1 && length - (start - 1) < need ? start - 1 : length;
}

} // namespace

ULONG FormatClockText(char* text)
{
    LONG seconds = ReadClockSeconds();
    TimeFields* fields = SecondsToLocalTime(&seconds);
    if (!fields)
        fields = ClockReadingToLocalTime(); // a date the conversions cannot express
    std::memset(text, 0, CLOCK_TEXT_LIMIT);
    if (!fields)
        return 0;
    const ULONG written = FormatTimeText(text, CLOCK_TEXT_LIMIT, ClockSettings.formatText, fields);
    if (written > 0)
        return written;
    // Nothing fitted as a whole, or the text is empty: show what was written.
    return WholeCharacters(text, static_cast<ULONG>(strnlen(text, CLOCK_TEXT_LIMIT)));
}

BOOL SizeAndPlaceFrame(HWND hwnd)
{
    char text[CLOCK_TEXT_LIMIT];
    const ULONG length = FormatClockText(text);

    POINTL textBox[TXTBOX_COUNT] = {};
    HPS hps = WinGetPS(hwnd);
    GpiQueryTextBox(hps, static_cast<LONG>(length), text, TXTBOX_COUNT, textBox);
    WinReleasePS(hps);

    RECTL fit;
    fit.xLeft = ClockSettings.framePos.x;
    fit.yBottom = ClockSettings.framePos.y;
    const HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    FitFrameToTextBox(frame, textBox, &fit);
    fittedTextWidth = textBox[TXTBOX_BOTTOMRIGHT].x - textBox[TXTBOX_BOTTOMLEFT].x;

    ULONG positionLength = sizeof ClockSettings.framePos;
    const BOOL found = PrfQueryProfileData(HINI_SYSTEMPROFILE, titleText, "POSITION", &ClockSettings.framePos,
        &positionLength);
    if (!found) {
        // A first start: the clock stands in the desktop's corner above any
        // panel, and framePos says so, so that the position saved at the end
        // keeps it there. Raising is idempotent: refits never drift.
        RECTL workArea;
        if (WinQueryDesktopWorkArea(HWND_DESKTOP, &workArea)) {
            const LONG dx = std::max(ClockSettings.framePos.x, workArea.xLeft) - ClockSettings.framePos.x;
            const LONG dy = std::max(ClockSettings.framePos.y, workArea.yBottom) - ClockSettings.framePos.y;
            ClockSettings.framePos.x += dx;
            ClockSettings.framePos.y += dy;
            fit.xLeft += dx;
            fit.yBottom += dy;
        }
    }

    const LONG x = found ? ClockSettings.framePos.x : fit.xLeft;
    const LONG y = found ? ClockSettings.framePos.y : fit.yBottom;
    return WinSetWindowPos(frame, NULLHANDLE, x, y, fit.xRight, fit.yTop, SWP_MOVE | SWP_SIZE);
}

LONG DrawTimeText(HWND hwnd, HPS hps)
{
    if (resizePending) {
        SizeAndPlaceFrame(hwnd);
        resizePending = FALSE;
    }
    char text[CLOCK_TEXT_LIMIT];
    const ULONG length = FormatClockText(text);

    RECTL rect;
    WinQueryWindowRect(hwnd, &rect);
    POINTL textBox[TXTBOX_COUNT] = {};
    GpiQueryTextBox(hps, static_cast<LONG>(length), text, TXTBOX_COUNT, textBox);
    const LONG width = textBox[TXTBOX_BOTTOMRIGHT].x - textBox[TXTBOX_BOTTOMLEFT].x;

    if (width > fittedTextWidth) {
        // A longer name than the frame was made for: grow where the frame
        // stands. The frame never shrinks on its own, so the clock does not
        // jump about as the names change. The new size gives the window new
        // pels, which this presentation space no longer draws on, and a
        // paint of all of them: that paint draws the text.
        RECTL fit = { 0, 0, 0, 0 };
        const HWND frame = WinQueryWindow(hwnd, QW_PARENT);
        FitFrameToTextBox(frame, textBox, &fit);
        fittedTextWidth = width;
        drawnTextWidth = width;
        WinSetWindowPos(frame, NULLHANDLE, 0, 0, fit.xRight, fit.yTop, SWP_SIZE);
        return 0;
    }
    if (width < drawnTextWidth) {
        // The new text's cells would leave the old text's ends standing
        // beside it: start from a clean ground, as a paint does.
        GpiErase(hps);
    }
    drawnTextWidth = width;
    GpiSetBackMix(hps, BM_OVERPAINT);
    return WinDrawText(hps, static_cast<LONG>(length), text, &rect, ClockSettings.foregroundColor,
        ClockSettings.backgroundColor, DT_CENTER | DT_VCENTER);
}

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        drawnTextWidth = 0;
        SizeAndPlaceFrame(hwnd);
        AppContext.hwndFrame = WinQueryWindow(hwnd, QW_PARENT);
        WinStartTimer(AppContext.hab, hwnd, TID_CLOCK, 1000);
        return 0;

    case WM_DESTROY:
        WinStopTimer(AppContext.hab, hwnd, TID_CLOCK);
        return 0;

    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        GpiErase(hps);
        DrawTimeText(hwnd, hps);
        WinEndPaint(hps);
        return 0;
    }

    case WM_TIMER: {
        HPS hps = WinGetPS(hwnd);
        DrawTimeText(hwnd, hps);
        WinReleasePS(hps);
        return 0;
    }

    case WM_BUTTON1DOWN:
        WinDlgBox(HWND_DESKTOP, hwnd, MenuDlgProc, NULLHANDLE, DLG_MENU, nullptr);
        return 0;

    case WM_BUTTON2DOWN:
        WinSetActiveWindow(HWND_DESKTOP, hwnd);
        if (TrackFrameMove(AppContext.hwndFrame, &ClockSettings.framePos.x)) {
            WinSetWindowPos(AppContext.hwndFrame, HWND_TOP, ClockSettings.framePos.x, ClockSettings.framePos.y, 0, 0,
                SWP_MOVE);
            PrfWriteProfileData(HINI_SYSTEMPROFILE, titleText, "POSITION", &ClockSettings.framePos, 8);
        }
        return 0;

    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
