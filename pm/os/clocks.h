// The two clocks a backend reads: the monotonic one for deadlines and event
// times, and the wall clock's offset from it for the timers of whole seconds.
#pragma once

#include <cstdint>

namespace pm {

using Millis = std::int64_t; // as pm/backend.h counts time

// CLOCK_MONOTONIC.
std::int64_t MonotonicNanos();
[[gnu::hot]] Millis MonotonicMillis();

// The real-time clock (UTC milliseconds since 1970) less MonotonicMillis(),
// rounded down, so that the sum never reads ahead of the wall clock.
Millis WallOffsetMillis();

} // namespace pm
