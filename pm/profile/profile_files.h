// The file operations the profile goes through, one process-wide table that
// starts out as the POSIX calls. Tests put failing or short calls in their
// place to show that no fault of the file system can tear the profile or make
// a write claim what it did not do; nothing else changes it.
#pragma once

#include <chrono>
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace pm {

struct ProfileFileOperations {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*flock)(int fd, int operation);
    int (*fstat)(int fd, struct stat* info);
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    ssize_t (*write)(int fd, const void* buffer, std::size_t count);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*close)(int fd);
    // How long a write waits for another process to let go of the lock
    // before it gives up; the clock must go on, and a signal must still end
    // it, whatever the other process does.
    std::chrono::milliseconds lockWait;
};

// The table the profile uses now.
ProfileFileOperations& ProfileFiles();

// The POSIX calls and the two seconds' wait.
ProfileFileOperations DefaultProfileFiles();

} // namespace pm
