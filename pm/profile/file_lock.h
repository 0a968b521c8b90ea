// The lock that a profile file's writers take in turn.
#pragma once

#include <string>

#include "file_calls.h"

namespace pm::profile {

// An exclusive flock on a file beside the profile. The profile itself is
// replaced by every write, which would take a lock on it away with it. The
// wait is in the kernel, so that a writer has the lock the moment it is free
// however busy the machine, and it has a deadline, so that a lock that is
// never let go cannot keep the clock from ending: a signal that is to end it
// does not interrupt the wait (its handler restarts the calls it lands in).
// Linux does not hand a lock over in turn: a writer that lets go and comes
// straight back can have it again before a waiter of a busy machine has been
// woken. So the deadline counts only the time in which nobody has written:
// while the file that the lock guards changes, the lock is busy, not stuck,
// and the wait goes on, up to ten deadlines in all.
class FileLock {
public:
    FileLock(const std::string& path, const std::string& guarded);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool held() const noexcept { return held_; }
    const std::string& failure() const noexcept { return failure_; }

private:
    // True when locked; else errno says why not. A lock that was had ends the
    // short waits of a lock that was stuck.
    bool lock(int operation);

    std::string path_;
    FileDescriptor fd_;
    bool held_ = false;
    std::string failure_;
};

} // namespace pm::profile
