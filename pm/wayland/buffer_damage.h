// Which part of each buffer of a surface is out of date. A surface draws into
// whichever of its buffers the compositor has let go of; that buffer last got
// the picture some presents ago, so a present copies into it what changed
// since then (the other buffers' changes) as well as its own change, and
// tells the compositor only of its own. Kept as one rectangle a buffer: a
// tick changes the same few glyphs each time.
#pragma once

#include <cstddef>
#include <vector>

#include "pm/backend.h"

namespace pm::wayland {

class BufferDamage {
public:
    // `count` buffers of width by height, none of which holds anything yet.
    void reset(std::size_t count, int width, int height);
    std::size_t count() const { return stale_.size(); }
    // Makes room for one more buffer, which holds nothing yet.
    void add();
    // The buffer `slot` is about to receive a change of `damage`: returns what
    // must be copied into it to bring it up to date (its stale part and the
    // change, inside the picture), which the other buffers now lack.
    [[gnu::hot]] DeviceRect take(std::size_t slot, const DeviceRect& damage);
    // The buffer was filled whole from another one that was up to date.
    void filled(std::size_t slot);
    const DeviceRect& stale(std::size_t slot) const { return stale_[slot]; }

private:
    std::vector<DeviceRect> stale_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace pm::wayland
