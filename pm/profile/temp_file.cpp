// Writing the new file, syncing it and renaming it over the old one
// (temp_file.h).
#include "temp_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pm::profile {

// Carries a new file from creation to its place over the target: the constructor opens it under an
// unused name, replace() writes, syncs, closes and renames it, and the destructor unlinks it if
// that did not finish. A failed open is kept in failure_ and returned by replace(), which can
// succeed only once because it closes the descriptor.
[[gnu::cold]] TempFile::TempFile(const std::string& target) : fd_(-1)
{
    static unsigned counter = 0;
    const std::string prefix = FolderOf(target) + "/." + NameOf(target) + ".tmp." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
        path_ = prefix + std::to_string(counter++);
        fd_ = OpenFile(path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        // Only a name already taken is worth another number; other errors would recur.
        if (!fd_ && errno != EEXIST)
            break;
    }
    if (!fd_) {
        failure_ = Describe("cannot create a new file beside it", errno);
        return;
    }
    // Set only after O_EXCL has made the file, so the destructor cannot unlink one that was there
    // before.
    created_ = true;
    struct stat info {};
    if (Uninterrupted([&] { return ProfileFiles().fstat(fd_.get(), &info); }) == 0)
        inode_ = info.st_ino;
}

TempFile::~TempFile()
{
    if (created_ && !renamed_)
        Uninterrupted([&] { return ::unlink(path_.c_str()); });
}

std::string TempFile::replace(const std::string& target, std::string_view text, const struct stat* old)
{
    if (!fd_)
        return failure_;
    if (const int error = writeAll(text))
        return Describe("cannot write the new file", error);
    if (old) {
        // The mode is the user's choice; the group may be one we are not
        // in, and then the file keeps ours.
        if (Uninterrupted([&] { return ::fchmod(fd_.get(), old->st_mode & 07777); }) != 0)
            return Describe("cannot give the new file the old one's mode", errno);
        if (old->st_gid != ::getegid())
            Uninterrupted([&] { return ::fchown(fd_.get(), static_cast<uid_t>(-1), old->st_gid); });
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (Uninterrupted([&] { return ProfileFiles().fsync(fd_.get()); }) != 0)
        return Describe("cannot sync the new file", errno);
    // Closing can still report a failed write, so it comes while the old file is in place.
    if (!fd_.close())
        return Describe("cannot close the new file", errno);
    if (!renameOver(target))
        return Describe("cannot put the new file in place", errno);
    renamed_ = true;
    // The new file is in place now; a folder that cannot be synced leaves
    // nothing to undo, so it does not fail the write.
    FileDescriptor folder = OpenFile(FolderOf(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder makes the rename itself last through a crash.
    if (folder)
        Uninterrupted([&] { return ProfileFiles().fsync(folder.get()); });
    return {};
}

bool TempFile::renameOver(const std::string& target)
{
    bool interrupted = false;
    for (;;) {
        if (ProfileFiles().rename(path_.c_str(), target.c_str()) == 0)
            return true;
        if (errno == EINTR) {
            interrupted = true;
            continue;
        }
        // The stat below may overwrite errno, and the caller reports the rename's error.
        const int error = errno;
        struct stat info {};
        if (interrupted && error == ENOENT && Uninterrupted([&] { return ::stat(target.c_str(), &info); }) == 0
            && info.st_ino == inode_)
            return true;
        errno = error;
        return false;
    }
}

int TempFile::writeAll(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ProfileFiles().write(fd_.get(), text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // Nothing written sets no errno and would loop forever, so it counts as a full disk.
        if (written == 0)
            return ENOSPC;
        // A short write goes on with the rest: 4 of 10 bytes written leaves 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace pm::profile
