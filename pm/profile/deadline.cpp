// The deadline's timer and its signal (deadline.h).
#include "deadline.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace pm::profile {
namespace {

int DeadlineSignal() { return SIGRTMIN + 1; }

sigset_t OwnSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, DeadlineSignal());
    return set;
}

} // namespace

Deadline::Deadline(std::chrono::milliseconds wait) : end_(std::chrono::steady_clock::now() + wait)
{
    static const bool handled = [] {
        // A handler without SA_RESTART: the call it interrupts returns.
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        return sigaction(DeadlineSignal(), &action, nullptr) == 0;
    }();
    if (!handled)
        return;
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = DeadlineSignal();
    event._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
        return;
    const sigset_t own = OwnSignal();
    if (!set(wait) || pthread_sigmask(SIG_UNBLOCK, &own, &mask_) != 0) {
        ::timer_delete(timer_);
        return;
    }
    armed_ = true;
}

void Deadline::restart(std::chrono::milliseconds wait)
{
    end_ = std::chrono::steady_clock::now() + wait;
    // Should the timer not take the new time, it goes on signalling every
    // few milliseconds, and the wait still ends when this passes.
    if (armed_)
        (void)set(wait);
}

bool Deadline::set(std::chrono::milliseconds wait)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    itimerspec when {};
    when.it_value = { static_cast<time_t>(seconds.count()),
                      static_cast<long>(std::chrono::nanoseconds(wait - seconds).count()) };
    when.it_interval = { 0, 10'000'000 };
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
        when.it_value.tv_nsec = 1; // zero would disarm it
    return ::timer_settime(timer_, 0, &when, nullptr) == 0;
}

Deadline::~Deadline()
{
    if (!armed_)
        return;
    ::timer_delete(timer_);
    // A signal of the timer's may still be on its way: taken here, it
    // cannot interrupt anyone else's call.
    const sigset_t own = OwnSignal();
    pthread_sigmask(SIG_BLOCK, &own, nullptr);
    const timespec now {};
    while (::sigtimedwait(&own, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

} // namespace pm::profile
