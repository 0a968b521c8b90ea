// The clock window: class "TimeLine", the client of the clock's frame.
#pragma once

#include "pm/pm.h"

inline constexpr PCSZ CLOCK_CLASS = "TimeLine";
inline constexpr ULONG TID_CLOCK = 15;
inline constexpr ULONG CLOCK_TEXT_LIMIT = 150; // bytes, the terminator included
inline constexpr LONG TEXT_HEIGHT_MARGIN = 3;

// Set when a new format has been accepted; the next drawing refits the frame.
extern BOOL resizePending;

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
LONG DrawTimeText(HWND hwnd, HPS hps);
BOOL SizeAndPlaceFrame(HWND hwnd);
// Lets the user drag an outline of the frame; TRUE with its new lower-left
// corner in pos[0], pos[1] when the drag was completed.
BOOL TrackFrameMove(HWND hwndFrame, LONG* pos);

// Formats the current local time in the user's format into text (at least
// CLOCK_TEXT_LIMIT bytes) and returns the number of bytes to show: all of
// them, or, when the text does not fit, the longest prefix of whole
// characters that the formatter wrote.
ULONG FormatClockText(char* text);
