// Moving the clock: mouse button 2 drags an outline of the frame, and the
// frame jumps to where the outline was let go.
#include "app/zorvik.h"

BOOL TrackFrameMove(HWND hwndFrame, LONG* pos)
{
    TRACKINFO track;
    WinQueryWindowRect(hwndFrame, &track.rclTrack);
    WinMapWindowPoints(hwndFrame, HWND_DESKTOP, reinterpret_cast<POINTL*>(&track.rclTrack), 2);

    track.cxBorder = 1;
    track.cyBorder = 1;
    track.cxGrid = 0; // no grid flag is set
    track.cyGrid = 0;
    track.cxKeyboard = 8;
    track.cyKeyboard = 8;
    track.rclBoundary.xLeft = 0;
    track.rclBoundary.yBottom = 0;
    track.rclBoundary.xRight = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    track.rclBoundary.yTop = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    track.ptlMinTrackSize.x = 0;
    track.ptlMinTrackSize.y = 0;
    track.ptlMaxTrackSize.x = track.rclTrack.xRight - track.rclTrack.xLeft;
    track.ptlMaxTrackSize.y = track.rclTrack.yTop - track.rclTrack.yBottom;
    track.fs = TF_MOVE | TF_STANDARD | TF_ALLINBOUNDARY;

    if (!WinTrackRect(HWND_DESKTOP, NULLHANDLE, &track))
        return FALSE;
    pos[0] = track.rclTrack.xLeft;
    pos[1] = track.rclTrack.yBottom;
    return TRUE;
}
