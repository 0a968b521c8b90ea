// The ways the session can end from outside the X connection: SIGTERM, SIGINT
// and SIGHUP are turned into a byte on a pipe that the event wait watches, so
// the program closes its windows and saves its settings like after a close.
#pragma once

#include <csignal>

#include <array>

#include "pm/backend.h"

namespace pm::x11 {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(other.release())
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// One per process at a time: the signal handler can reach only a global. It
// takes over from CatchEndSignals, and hands back to it when it goes.
class SignalPipe {
public:
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    int readEnd() const { return read_.get(); }
    // Empties the pipe; true when a signal had arrived.
    bool drain();

private:
    FileDescriptor read_;
    FileDescriptor write_;
    std::array<struct sigaction, 3> previous_ {};
};

// CLOCK_MONOTONIC in milliseconds.
[[gnu::hot]] Millis MonotonicMillis();

} // namespace pm::x11
