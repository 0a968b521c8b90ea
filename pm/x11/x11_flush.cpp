// Xlib's internal header is the one way to its buffer's write alone; it
// defines min and max as macros, so it stays in this file of its own.
#include "x11_flush.h"

#include <X11/Xlibint.h>

namespace pm::x11 {

void FlushWithoutReading(Display* d)
{
    LockDisplay(d);
    _XSend(d, nullptr, 0);
    UnlockDisplay(d);
}

} // namespace pm::x11
