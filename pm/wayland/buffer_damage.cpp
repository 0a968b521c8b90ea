#include "buffer_damage.h"

#include <algorithm>

namespace pm::wayland {

DeviceRect Union(const DeviceRect& a, const DeviceRect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int x0 = std::min(a.x, b.x);
    const int y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width);
    const int y1 = std::max(a.y + a.height, b.y + b.height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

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
    const DeviceRect copy = Intersection(Union(stale_[slot], change), whole);
    stale_[slot] = {};
    return copy;
}

void BufferDamage::filled(std::size_t slot) { stale_[slot] = {}; }

} // namespace pm::wayland
