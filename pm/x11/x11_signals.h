// The end signals and the clocks come from pm/os, which the Wayland backend
// shares; the X11 code names them as its own.
#pragma once

#include "clocks.h"
#include "end_signals.h"

namespace pm::x11 {

using pm::FileDescriptor;
using pm::MonotonicMillis;
using pm::SignalPipe;

} // namespace pm::x11
