// Sending what Xlib has buffered without reading the socket. XFlush and
// XPending both try a read after the write, which finds nothing when poll
// has just said that nothing is there: a wasted system call on every tick.
#pragma once

#include <X11/Xlib.h>

namespace pm::x11 {

[[gnu::hot]] void FlushWithoutReading(Display* d);

} // namespace pm::x11
