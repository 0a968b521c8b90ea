// RandR's events through Xlib without libXrandr (x11_monitors writes the
// requests): Xlib hands on an extension's event only through a converter.
#pragma once

#include <X11/Xlib.h>

namespace pm::x11 {

// From now on RandR's ScreenChangeNotify and Notify (event numbers
// `eventBase` and one more) reach XNextEvent as events of those numbers; a
// new screen size goes into Xlib's own record of the screen first, as
// libXrandr's XRRUpdateConfiguration does.
void TakeRandrEvents(Display* d, int eventBase);

} // namespace pm::x11
