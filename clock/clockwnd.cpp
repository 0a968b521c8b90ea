// ClientWndProc draws the time once a second and fits its frame to the text;
// what runs every second is marked hot, so that its code lies together.
#include <algorithm>
#include <limits>

#include "app/zorvik.h"
#include "clock/timetext.h"
#include "resources/resources.h"

namespace {

// The frame rectangle that holds a text box with the height margin, with
// its lower-left corner at (fit.xLeft, fit.yBottom) before the conversion;
// the frame's size is then (fit.xRight, fit.yTop).
void FitFrameToTextBox(HWND frame, const POINTL* textBox, RECTL* fit)
{
    fit->xRight = textBox[TXTBOX_BOTTOMRIGHT].x - textBox[TXTBOX_BOTTOMLEFT].x;
    fit->yTop = textBox[TXTBOX_TOPLEFT].y - textBox[TXTBOX_BOTTOMLEFT].y + TEXT_HEIGHT_MARGIN;
    WinCalcFrameRect(frame, fit, FALSE);
}

// a + b held to what a LONG can hold: a stored place may be anywhere.
LONG SumWithin(LONG a, LONG b)
{
    return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(a) + b, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

} // namespace

BOOL SizeAndPlaceFrame(HWND hwnd)
{
    char text[CLOCK_TEXT_LIMIT];
    const ULONG length = FormatClockText(text, ClockSettings.formatText);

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
    // How far the frame's corner lies from the client's: the border.
    const LONG borderX = fit.xLeft - ClockSettings.framePos.x;
    const LONG borderY = fit.yBottom - ClockSettings.framePos.y;

    ULONG positionLength = sizeof ClockSettings.framePos;
    const BOOL found = PrfQueryProfileData(HINI_SYSTEMPROFILE, titleText, "POSITION", &ClockSettings.framePos,
        &positionLength);
    RECTL workArea;
    if (!found) {
        // A first start: the clock stands in the corner of the primary
        // monitor above any panel, and framePos says so, so that the
        // position saved at the end keeps it there. Raising is idempotent:
        // refits never drift.
        if (WinQueryMonitorWorkArea(HWND_DESKTOP, nullptr, 0, &workArea)) {
            const LONG dx = std::max(ClockSettings.framePos.x, workArea.xLeft) - ClockSettings.framePos.x;
            const LONG dy = std::max(ClockSettings.framePos.y, workArea.yBottom) - ClockSettings.framePos.y;
            ClockSettings.framePos.x += dx;
            ClockSettings.framePos.y += dy;
            fit.xLeft += dx;
            fit.yBottom += dy;
        }
    }

    LONG x = found ? ClockSettings.framePos.x : fit.xLeft;
    LONG y = found ? ClockSettings.framePos.y : fit.yBottom;
    const RECTL stored { x, y, SumWithin(x, fit.xRight), SumWithin(y, fit.yTop) };
    if (found && !WinQueryMonitorWorkArea(HWND_DESKTOP, &stored, 0, &workArea)
        && WinQueryMonitorWorkArea(HWND_DESKTOP, nullptr, 0, &workArea)) {
        // A place that no monitor shows any more (one unplugged, a smaller
        // screen, or under a panel): for this run the clock stands where a
        // first start puts it. framePos keeps the stored place, which stays
        // the user's until a drag moves the clock.
        x = workArea.xLeft + borderX;
        y = workArea.yBottom + borderY;
    }
    return WinSetWindowPos(frame, NULLHANDLE, x, y, fit.xRight, fit.yTop, SWP_MOVE | SWP_SIZE);
}

[[gnu::hot]] LONG DrawTimeText(HWND hwnd, HPS hps)
{
    if (resizePending) {
        SizeAndPlaceFrame(hwnd);
        resizePending = FALSE;
    }
    char text[CLOCK_TEXT_LIMIT];
    const ULONG length = FormatClockText(text, ClockSettings.formatText);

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

[[gnu::hot]] MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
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
