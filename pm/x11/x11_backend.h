// The backend for a real X11 desktop.
#pragma once

#include <memory>

#include "pm/backend.h"

namespace pm::x11 {

// Connects to $DISPLAY; nullptr (and nothing printed) when no display can be
// opened.
std::unique_ptr<Backend> OpenBackend();

} // namespace pm::x11
