/*
 * Tracks per buffer the rectangle where it lags behind the picture: drawing into one buffer widens
 * the others' rectangles and empties its own.
 */
#include "buffer_damage.h"

#include <algorithm>

namespace pm::wayland {

void BufferDamage::reset(std::size_t count, int width, int height)
{
    width_ = width;
    height_ = height;
    stale_.assign(count, DeviceRect { 0, 0, width, height });
}

void BufferDamage::add() { stale_.push_back(DeviceRect { 0, 0, width_, height_ }); }

DeviceRect BufferDamage::take(std::size_t slot, const DeviceRect& damage)
{
    const DeviceRect whole { 0, 0, width_, height_ };
    const DeviceRect change = Intersection(damage, whole);
    for (std::size_t i = 0; i < stale_.size(); ++i)
        if (i != slot)
            stale_[i] = Union(stale_[i], change);
    // With two buffers up to date, take(1, B) leaves buffer 0 lacking B, so take(0, C) returns the
    // box around B and C.
    const DeviceRect copy = Intersection(Union(stale_[slot], change), whole);
    stale_[slot] = {};
    return copy;
}

void BufferDamage::filled(std::size_t slot) { stale_[slot] = {}; }

} // namespace pm::wayland
