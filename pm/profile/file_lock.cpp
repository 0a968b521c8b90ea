// Taking the lock, briefly when it was stuck before (file_lock.h).
#include "file_lock.h"

#include "deadline.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/file.h>
#include <thread>

namespace pm::profile {
namespace {

// Lock files that were still held when a write gave up on them. The next
// writes try them only briefly, so that a clock ending with five keys to save
// does not wait five times for a lock that is stuck.
std::set<std::string>& stuckLocks()
{
    static std::set<std::string> locks;
    return locks;
}

} // namespace

// O_NONBLOCK: a FIFO in the lock file's place must not hang the save.
FileLock::FileLock(const std::string& path)
    : path_(path), fd_(openFile(path, O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600))
{
    if (!fd_) {
        failure_ = describe("cannot open its lock file " + path, errno);
        return;
    }
    // A try first, which costs nothing when the lock is free; then the
    // wait. Without a timer no call may block, and the wait is a loop of
    // tries.
    std::optional<Deadline> deadline;
    for (;;) {
        if (lock(deadline && deadline->armed() ? LOCK_EX : LOCK_EX | LOCK_NB))
            return;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            failure_ = describe("cannot lock " + path, errno);
            return;
        }
        if (!deadline) {
            const bool stuck = stuckLocks().contains(path);
            deadline.emplace(stuck ? std::min(ProfileFiles().lockWait, std::chrono::milliseconds(100))
                                   : ProfileFiles().lockWait);
        } else if (deadline->passed()) {
            break;
        } else if (errno == EWOULDBLOCK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    stuckLocks().insert(path);
    failure_ = "another process holds " + path;
}

FileLock::~FileLock()
{
    if (held_)
        uninterrupted([&] { return ProfileFiles().flock(fd_.get(), LOCK_UN); });
}

bool FileLock::lock(int operation)
{
    if (ProfileFiles().flock(fd_.get(), operation) != 0)
        return false;
    held_ = true;
    stuckLocks().erase(path_);
    return true;
}

} // namespace pm::profile
