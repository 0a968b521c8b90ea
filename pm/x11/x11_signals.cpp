/*
 * Hands the X11 backend's end-signal setup to the shared one.
 */
#include "x11_signals.h"

#include "x11_backend.h"

namespace pm::x11 {

// Unqualified, the call would find this function and recurse forever.
void CatchEndSignals() { pm::CatchEndSignals(); }

} // namespace pm::x11
