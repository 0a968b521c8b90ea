// Where one picture differs from another, as few rectangles, each tight
// around its change: what a drawing changed, to be sent and nothing else.
#pragma once

#include <vector>

#include "pm/backend.h"

namespace pm {

// The rectangles of `area` where `now` differs from `before` (two pictures of
// one size): few of them, each tight around its change. Changed columns with
// small gaps between them make a band; the changed rows of a band, with small
// gaps, one rectangle. Every differing pixel is in exactly one rectangle.
std::vector<DeviceRect> ChangedAreas(const PixelView& before, const PixelView& now, const DeviceRect& area);

} // namespace pm
