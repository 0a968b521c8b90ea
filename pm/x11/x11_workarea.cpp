// Reading the work area off the root window; see x11_workarea.h.
#include "x11_workarea.h"

#include <X11/Xatom.h>

#include <climits>
#include <vector>

#include "x11_display.h"

namespace pm::x11 {
namespace {

// Enough for any desktop count a pager offers; a longer list is cut here and
// its first desktop still counts.
constexpr long kMaxWorkAreaValues = 4 * 256;

} // namespace

std::optional<DeviceRect> WorkAreaFromProperties(std::span<const std::uint32_t> workArea,
    std::optional<std::uint32_t> currentDesktop)
{
    const std::size_t desktops = workArea.size() / 4;
    if (desktops == 0 || workArea.size() % 4 != 0)
        return std::nullopt;
    const std::size_t desktop = currentDesktop && *currentDesktop < desktops ? *currentDesktop : 0;
    const auto area = workArea.subspan(desktop * 4, 4);
    for (const std::uint32_t v : area)
        if (v > static_cast<std::uint32_t>(INT_MAX))
            return std::nullopt;
    const DeviceRect rect { static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
        static_cast<int>(area[3]) };
    if (rect.empty())
        return std::nullopt;
    return rect;
}

std::optional<DeviceRect> QueryWorkArea(const Connection& c)
{
    const auto workArea = c.cardinalProperties(c.root(), c.atom(AtomId::NetWorkarea), XA_CARDINAL, kMaxWorkAreaValues);
    if (!workArea)
        return std::nullopt;
    const auto current = c.cardinalProperty(c.root(), c.atom(AtomId::NetCurrentDesktop), XA_CARDINAL);
    return WorkAreaFromProperties(*workArea, current);
}

} // namespace pm::x11
