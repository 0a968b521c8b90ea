// Taking the lock, briefly when it was stuck before (file_lock.h).
#include "file_lock.h"

#include "deadline.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace pm::profile {
namespace {

// Lock files that were still held when a write gave up on them. The next
// writes try them only briefly, so that a clock ending with five keys to save
// does not wait five times for a lock that is stuck.
std::set<std::string>& StuckLocks()
{
    static std::set<std::string> locks;
    return locks;
}

// What says that a file has been written: every write replaces it.
struct FileState {
    dev_t device;
    ino_t inode;
    timespec changed;
    bool operator==(const FileState& other) const noexcept
    {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec
            && changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<FileState> StateOf(const std::string& path)
{
    struct stat info {};
    if (Uninterrupted([&] { return ::stat(path.c_str(), &info); }) != 0)
        return std::nullopt;
    return FileState { info.st_dev, info.st_ino, info.st_ctim };
}

} // namespace

// O_NONBLOCK: a FIFO in the lock file's place must not hang the save.
FileLock::FileLock(const std::string& path, const std::string& guarded)
    : path_(path)
    , fd_(OpenFile(path, O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600))
{
    if (!fd_) {
        failure_ = Describe("cannot open its lock file " + path, errno);
        return;
    }
    // A try first, which costs nothing when the lock is free; then the
    // wait. Without a timer no call may block, and the wait is a loop of
    // tries.
    std::optional<Deadline> deadline;
    std::optional<FileState> written;
    std::chrono::milliseconds wait {};
    int deadlinesLeft = 10;
    for (;;) {
        if (lock(deadline && deadline->armed() ? LOCK_EX : LOCK_EX | LOCK_NB))
            return;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            failure_ = Describe("cannot lock " + path, errno);
            return;
        }
        if (!deadline) {
            const bool stuck = StuckLocks().contains(path);
            wait = stuck ? std::min(ProfileFiles().lockWait, std::chrono::milliseconds(100)) : ProfileFiles().lockWait;
            written = StateOf(guarded);
            deadline.emplace(wait);
        } else if (deadline->passed()) {
            const std::optional<FileState> now = StateOf(guarded);
            if (now == written || --deadlinesLeft == 0)
                break;
            written = now;
            deadline->restart(wait);
        } else if (errno == EWOULDBLOCK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    StuckLocks().insert(path);
    failure_ = "another process holds " + path;
}

FileLock::~FileLock()
{
    if (held_)
        Uninterrupted([&] { return ProfileFiles().flock(fd_.get(), LOCK_UN); });
}

bool FileLock::lock(int operation)
{
    if (ProfileFiles().flock(fd_.get(), operation) != 0)
        return false;
    held_ = true;
    StuckLocks().erase(path_);
    return true;
}

} // namespace pm::profile
