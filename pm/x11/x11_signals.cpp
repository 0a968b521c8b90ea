#include "x11_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace pm::x11 {
namespace {

std::atomic<int> signalWriteEnd { -1 };

extern "C" void onSignal(int)
{
    const int saved = errno;
    if (const int fd = signalWriteEnd.load(); fd >= 0) {
        const char byte = 'q';
        [[maybe_unused]] const ssize_t n = write(fd, &byte, 1); // a full pipe already says enough
    }
    errno = saved;
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.release();
    }
    return *this;
}

SignalPipe::SignalPipe()
{
    int fds[2] = { -1, -1 };
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // no signals then, but the clock still runs
    read_ = FileDescriptor(fds[0]);
    write_ = FileDescriptor(fds[1]);
    signalWriteEnd.store(write_.get());

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < signals_.size(); ++i)
        sigaction(signals_[i], &action, &previous_[i]);
}

SignalPipe::~SignalPipe()
{
    if (write_.get() < 0)
        return;
    for (std::size_t i = 0; i < signals_.size(); ++i)
        sigaction(signals_[i], &previous_[i], nullptr);
    signalWriteEnd.store(-1);
}

bool SignalPipe::drain()
{
    if (read_.get() < 0)
        return false;
    bool any = false;
    char buffer[64];
    for (;;) {
        const ssize_t n = read(read_.get(), buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return any;
    }
}

Millis MonotonicMillis()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

} // namespace pm::x11
