/*
 * Converts between the compositor's logical coordinates and one device-pixel desktop that spans
 * the outputs. deviceRect goes one way, by moving the outputs' common top left corner to 0,0 and
 * multiplying by a single scale; placeOn goes back, dividing by that scale and measuring margins
 * from one output's corner. outputFor chooses the output for place and rehomed. Sums and products
 * are mostly made in 64 bits and saturated when stored as int.
 */
#include "wayland_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pm::wayland {
namespace {

// Division that rounds towards minus infinity, and up for sizes.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }
// FloorDiv(-3, 2) is -2, so CeilDiv(3, 2) is 2.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

int Saturated(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The right and bottom edges are outside, so a point on the border of two adjoining outputs
// belongs to one of them only.
bool Holds(const DeviceRect& r, std::int64_t x, std::int64_t y)
{
    return x >= r.x && y >= r.y && x < std::int64_t { r.x } + r.width && y < std::int64_t { r.y } + r.height;
}

// Each axis counts 0 where the rectangles overlap on it. With 3 pixels between them across and 4
// down, the gap is 5.
double Gap(const DeviceRect& a, const DeviceRect& b)
{
    const double dx = std::max({ 0.0, double(b.x) - (double(a.x) + a.width), double(a.x) - (double(b.x) + b.width) });
    const double dy
        = std::max({ 0.0, double(b.y) - (double(a.y) + a.height), double(a.y) - (double(b.y) + b.height) });
    return std::hypot(dx, dy);
}

} // namespace

// The largest output scale serves the whole desktop: outputs at 1 and 2 give 2. With no outputs it
// is 1.
int DesktopScale(const std::vector<OutputGeometry>& outputs)
{
    int scale = 1;
    for (const OutputGeometry& o : outputs)
        scale = std::max(scale, std::clamp(o.scale, 1, 8));
    return scale;
}

DesktopLayout::DesktopLayout(std::vector<OutputGeometry> outputs, int scale)
    : scale_(std::clamp(scale, 1, 8))
{
    // An output that says no size yet shows nothing.
    std::erase_if(outputs, [](const OutputGeometry& o) { return o.width <= 0 || o.height <= 0; });
    outputs_ = std::move(outputs);
    if (outputs_.empty())
        return;
    // The origin is the smallest x and the smallest y, perhaps from different outputs. With
    // outputs at x -1920 and 0 it is -1920, so at scale 2 they start at device x 0 and 3840.
    originX_ = std::numeric_limits<int>::max();
    originY_ = std::numeric_limits<int>::max();
    for (const OutputGeometry& o : outputs_) {
        originX_ = std::min(originX_, o.x);
        originY_ = std::min(originY_, o.y);
    }
}

DeviceSize DesktopLayout::size() const
{
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    for (const OutputGeometry& o : outputs_) {
        const DeviceRect r = deviceRect(o);
        right = std::max<std::int64_t>(right, std::int64_t { r.x } + r.width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t { r.y } + r.height);
    }
    // Without outputs the desktop still measures 1 by 1, never 0.
    return { std::max(1, Saturated(right)), std::max(1, Saturated(bottom)) };
}

DeviceRect DesktopLayout::deviceRect(const OutputGeometry& o) const
{
    const std::int64_t s = scale_;
    return { Saturated((std::int64_t { o.x } - originX_) * s), Saturated((std::int64_t { o.y } - originY_) * s),
        Saturated(std::int64_t { o.width } * s), Saturated(std::int64_t { o.height } * s) };
}

std::vector<Monitor> DesktopLayout::monitors() const
{
    std::vector<Monitor> list;
    for (const OutputGeometry& o : outputs_) {
        const DeviceRect r = deviceRect(o);
        // Primary is decided on the compositor's own coordinates, before the origin is taken off;
        // both rectangles are the whole output.
        list.push_back(Monitor { r, r, o.x == 0 && o.y == 0 });
    }
    // Where no output lies at 0,0, the first one stands in as primary.
    if (!list.empty() && std::none_of(list.begin(), list.end(), [](const Monitor& m) { return m.primary; }))
        list.front().primary = true;
    return list;
}

// Three tries in turn: the output that holds the top left corner, the one with the largest
// overlap, the nearest. Ties go to the earlier output. The index counts the outputs that have a
// size, and is -1 only when there are none.
int DesktopLayout::outputFor(const DeviceRect& r) const
{
    if (outputs_.empty())
        return -1;
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (Holds(deviceRect(outputs_[i]), r.x, r.y))
            return static_cast<int>(i);
    int best = -1;
    std::int64_t most = 0;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        const DeviceRect cut = Intersection(r, deviceRect(outputs_[i]));
        const std::int64_t area = std::int64_t { cut.width } * cut.height;
        if (area > most) {
            most = area;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0)
        return best;
    double nearest = HUGE_VAL;
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (const double g = Gap(r, deviceRect(outputs_[i])); g < nearest) {
            nearest = g;
            best = static_cast<int>(i);
        }
    return best;
}

Placement DesktopLayout::place(const DeviceRect& r) const { return placeOn(outputFor(r), r); }

// Sizes round up and margins down. At scale 2, on an output at 0,0, x 5 and width 3 become margin
// 2 and width 2, so `shown` has x 4 and width 4: the pixels really covered can differ from those
// asked for. An index out of range leaves p.output as it was and measures the margins from the
// desktop's corner.
Placement DesktopLayout::placeOn(int output, const DeviceRect& r) const
{
    Placement p;
    const std::int64_t s = scale_;
    p.width = Saturated(std::max<std::int64_t>(1, CeilDiv(std::max(1, r.width), s)));
    p.height = Saturated(std::max<std::int64_t>(1, CeilDiv(std::max(1, r.height), s)));
    DeviceRect origin {};
    if (output >= 0 && output < static_cast<int>(outputs_.size())) {
        p.output = output;
        origin = deviceRect(outputs_[static_cast<std::size_t>(output)]);
    }
    p.marginLeft = Saturated(FloorDiv(std::int64_t { r.x } - origin.x, s));
    p.marginTop = Saturated(FloorDiv(std::int64_t { r.y } - origin.y, s));
    p.shown = { Saturated(origin.x + std::int64_t { p.marginLeft } * s),
        Saturated(origin.y + std::int64_t { p.marginTop } * s), Saturated(std::int64_t { p.width } * s),
        Saturated(std::int64_t { p.height } * s) };
    return p;
}

// Moves a rectangle only when it misses its chosen output altogether, and keeps its size. On an
// output 1920 wide at x 0, one of width 200 at x 3000 goes to 1720.
DeviceRect DesktopLayout::rehomed(const DeviceRect& r) const
{
    const int target = outputFor(r);
    if (target < 0)
        return r;
    const DeviceRect o = deviceRect(outputs_[static_cast<std::size_t>(target)]);
    if (!Intersection(r, o).empty())
        return r;
    DeviceRect moved = r;
    // The inner max keeps the upper bound from falling below the lower, which clamp requires; a
    // rectangle wider than the output starts at its left edge.
    moved.x = std::clamp(r.x, o.x, std::max(o.x, o.x + o.width - r.width));
    moved.y = std::clamp(r.y, o.y, std::max(o.y, o.y + o.height - r.height));
    return moved;
}

// An output without a size was left out by the constructor, so it gives -1 just as an unknown name
// does.
int DesktopLayout::indexOf(std::uint32_t name) const
{
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (outputs_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

} // namespace pm::wayland
