// The desktop's work area as an EWMH window manager announces it on the root
// window: _NET_WORKAREA, one (x, y, width, height) per virtual desktop, and
// _NET_CURRENT_DESKTOP saying which of them is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pm/backend.h"

namespace pm::x11 {

class Connection;

// The current desktop's area from the two properties' values, or the first
// desktop's when the current one is unknown or has no entry; nullopt when the
// values are no list of areas or the chosen area is empty. The numbers are
// taken as they come: cutting the area to the screen is the core's business.
std::optional<DeviceRect> WorkAreaFromProperties(std::span<const std::uint32_t> workArea,
    std::optional<std::uint32_t> currentDesktop);

// Asks the server; nullopt when no window manager announces a work area.
std::optional<DeviceRect> QueryWorkArea(const Connection& connection);

} // namespace pm::x11
