// The backend for a real X11 desktop, the one header of pm/x11 the program
// includes: its entry puts Entry() into its table of backends.
// The folder is the only one that sees Xlib, and it sees of the layer only
// the public headers (pm/include/pm/).
//   x11_backend    the Backend itself: start reading at Entry and OpenBackend, then
//                  waitForEvent, which turns X events into the core's
//   x11_display    the connection, its atoms, its error handling
//   x11_events     translated events waiting for the core
//   x11_surface    one top-level window and what the window manager learns
//   x11_image      the core's pixels onto a window
//   x11_input      typed text through the input method
//   x11_keys       keys, buttons and text as PM names them
//   x11_selection  the clipboard and the primary selection
//   x11_identity   the process's client leader and icon
//   x11_workarea   _NET_WORKAREA;  x11_xft  the Xft resources
//   x11_monitors   the monitors, from RandR or Xinerama (their requests over
//                  XCB; x11_randr_events RandR's events through Xlib)
//   x11_signals    SIGTERM, SIGINT and SIGHUP turned into a close (pm/os)
#pragma once

#include <memory>

#include "pm/backend.h"

namespace pm::x11 {

// Connects to $DISPLAY; nullptr (and nothing printed) when no display can be
// opened.
std::unique_ptr<Backend> OpenBackend();

// "x11" in the program's table of backends: it may run where DISPLAY is set,
// and opens with OpenBackend.
BackendEntry Entry();

// Makes SIGTERM, SIGINT and SIGHUP end the process with status 0 at once
// until the session first waits for events, whatever its start is doing, and
// a close of the session's windows from then on. The entry calls it first,
// before any time goes by in which such a signal would kill the process
// outright.
void CatchEndSignals();

} // namespace pm::x11
