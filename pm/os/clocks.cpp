#include "clocks.h"

#include <time.h>

namespace pm {
namespace {

std::int64_t NanosOf(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

std::int64_t MonotonicNanos() { return NanosOf(CLOCK_MONOTONIC); }

Millis MonotonicMillis() { return MonotonicNanos() / 1'000'000; }

Millis WallOffsetMillis()
{
    // MonotonicMillis() drops the fraction of a millisecond: rounding the
    // difference down keeps the sum behind the real wall clock.
    const std::int64_t mono = MonotonicNanos();
    const std::int64_t wall = NanosOf(CLOCK_REALTIME);
    const std::int64_t diff = wall - mono;
    return static_cast<Millis>(diff >= 0 ? diff / 1'000'000 : -((-diff + 999'999) / 1'000'000));
}

} // namespace pm
