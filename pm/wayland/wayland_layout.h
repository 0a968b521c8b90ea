// Where things stand on a Wayland desktop. The compositor places outputs in
// its own logical space; the core wants one screen with its origin at the
// top-left. The screen here is the union of the outputs' logical rectangles,
// moved to start at 0,0 and counted in device pixels (logical units times the
// desktop's integer scale). A layer surface stands on one output, at margins
// from that output's top-left corner: placing a rectangle picks the output
// and works out the margins. Nothing here talks to the compositor.
#pragma once

#include <cstdint>
#include <vector>

#include "pm/backend.h"

namespace pm::wayland {

// One output as the compositor describes it, in logical units.
struct OutputGeometry {
    std::uint32_t name = 0; // the registry's name: the output's identity
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int scale = 1; // the integer scale its buffers are drawn for
    friend bool operator==(const OutputGeometry&, const OutputGeometry&) = default;
};

// A rectangle of the core as a layer surface: on which output, the margins
// from that output's top-left corner and the size, in logical units, and the
// device rectangle that this puts on the screen (the same as asked for at a
// scale of 1; at a larger scale the corner moves down to whole logical units
// and the size up to them).
struct Placement {
    int output = -1; // index into the layout's outputs; -1: no output at all
    int marginLeft = 0;
    int marginTop = 0;
    int width = 1;
    int height = 1;
    DeviceRect shown;
    friend bool operator==(const Placement&, const Placement&) = default;
};

class DesktopLayout {
public:
    DesktopLayout() = default;
    // `scale` is the desktop's: device pixels per logical unit everywhere.
    DesktopLayout(std::vector<OutputGeometry> outputs, int scale);

    int scale() const { return scale_; }
    const std::vector<OutputGeometry>& outputs() const { return outputs_; }
    // The union's size in device pixels; 1 by 1 without outputs.
    DeviceSize size() const;
    // An output's rectangle on the screen.
    DeviceRect deviceRect(const OutputGeometry& o) const;
    // The outputs as monitors: the whole output is its work area, since
    // layer-shell tells a client nothing of the panels' zones. The primary
    // is the output at the compositor's origin, else the first.
    std::vector<Monitor> monitors() const;
    // The output whose rectangle holds the point; else the one that shows
    // most of `r`, else the one nearest to it; -1 without outputs.
    int outputFor(const DeviceRect& r) const;
    Placement place(const DeviceRect& r) const;
    // A placement on a chosen output (which may not show any of it).
    Placement placeOn(int output, const DeviceRect& r) const;
    // The index of the output with this registry name, -1 when it is gone.
    int indexOf(std::uint32_t name) const;
    // Where a rectangle whose output went stands now: on the output that
    // outputFor picks, moved inside it when none of it shows there.
    DeviceRect rehomed(const DeviceRect& r) const;

private:
    std::vector<OutputGeometry> outputs_;
    int scale_ = 1;
    int originX_ = 0; // the union's top-left corner, logical
    int originY_ = 0;
};

// The integer scale a desktop of these outputs is drawn at: the largest, so
// that no output shows the clock's pixels enlarged.
int DesktopScale(const std::vector<OutputGeometry>& outputs);

} // namespace pm::wayland
