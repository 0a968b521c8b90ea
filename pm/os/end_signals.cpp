#include "end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace pm {
namespace {

constexpr std::array<int, 3> endSignals { SIGTERM, SIGINT, SIGHUP };

std::atomic<int> signalWriteEnd { -1 };

// Until the session first waits for events, it is starting: nothing it
// loaded has changed, so there is nothing to save, and whatever the start is
// doing (a call that blocks among them) the request is met at once. From
// then on the event wait sees the byte and the windows close as after a
// close request.
extern "C" void OnSignal(int)
{
    const int saved = errno;
    const int fd = signalWriteEnd.load();
    if (fd < 0)
        _exit(0);
    const char byte = 'q';
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1); // a full pipe already says enough
    errno = saved;
}

void InstallHandler(std::array<struct sigaction, 3>* previous)
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < endSignals.size(); ++i)
        sigaction(endSignals[i], &action, previous ? &(*previous)[i] : nullptr);
}

} // namespace

void CatchEndSignals() { InstallHandler(nullptr); }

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
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The clock still runs, but a signal can no longer end it cleanly:
        // let it end the process as it would any other, which at least says
        // so in the exit status.
        for (int sig : endSignals)
            std::signal(sig, SIG_DFL);
        return;
    }
    read_ = FileDescriptor(fds[0]);
    write_ = FileDescriptor(fds[1]);
    InstallHandler(&previous_);
}

void SignalPipe::listen()
{
    if (write_.get() >= 0)
        signalWriteEnd.store(write_.get());
}

SignalPipe::~SignalPipe()
{
    if (write_.get() < 0)
        return;
    for (std::size_t i = 0; i < endSignals.size(); ++i)
        sigaction(endSignals[i], &previous_[i], nullptr);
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

} // namespace pm
