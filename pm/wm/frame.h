// The built-in frame class: the border, the title bar and the place of the
// client inside them.
#pragma once

#include "window.h"

namespace pm {

MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
LONG FrameBorder(const Window& frame);
// The part of a frame that its children may draw on: inside the border and
// below the title bar, in the frame's coordinates.
RECTL FrameInterior(const Window& frame);
// Places the frame's client inside its border and under its title bar.
void FormatFrame(Window& frame);

} // namespace pm
