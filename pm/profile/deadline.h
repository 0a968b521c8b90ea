// How the wait for a profile's lock ends in time, whatever the other process
// does.
#pragma once

#include <chrono>
#include <csignal>
#include <ctime>

namespace pm::profile {

// Interrupts the blocking calls of the thread that made it from a moment on,
// so that a wait in the kernel ends there: its signal comes at that moment
// and again every few milliseconds after it (one that comes just before the
// call blocks is followed by the next) until it goes. When no timer can be
// made it is not armed(), and the caller must not block at all.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds wait);
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline();

    bool armed() const noexcept { return armed_; }
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }
    // The same wait once more, from now.
    void restart(std::chrono::milliseconds wait);

private:
    bool set(std::chrono::milliseconds wait);

    std::chrono::steady_clock::time_point end_;
    timer_t timer_ {};
    sigset_t mask_ {};
    bool armed_ = false;
};

} // namespace pm::profile
