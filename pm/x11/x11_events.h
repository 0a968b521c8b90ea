// The events translated from X and waiting for the core. Runs of pointer
// motion become their last position, and the exposes a surface gets while
// the queue is filled become one rectangle around them all, because the core
// presents again whatever was lost.
#pragma once

#include <deque>
#include <map>
#include <optional>

#include "pm/backend.h"

namespace pm::x11 {

class EventQueue {
public:
    void push(Event e);
    // Exposes are held back until the batch of X events that caused them has
    // been read; this hands them on, one per surface.
    [[gnu::hot]] void flushExposes(Millis time);
    [[gnu::hot]] std::optional<Event> pop();
    bool empty() const { return events_.empty(); }
    // What was queued for a surface that is gone.
    void forget(SurfaceId id);

private:
    std::deque<Event> events_;
    std::map<SurfaceId, DeviceRect> exposed_;
};

} // namespace pm::x11
