// The file operations the profile starts out with: the POSIX calls.
#include "profile_files.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pm {

// Builds the table of POSIX calls and keeps the one modifiable copy that callers share, so an
// entry replaced there serves the next call made through it.
ProfileFileOperations DefaultProfileFiles()
{
    // open is variadic and does not fit the three-parameter pointer, hence the lambda.
    return {
        .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        .flock = ::flock,
        .fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); },
        .read = ::read,
        .write = ::write,
        .fsync = ::fsync,
        .rename = ::rename,
        .close = ::close,
        .lockWait = std::chrono::seconds(2),
    };
}

ProfileFileOperations& ProfileFiles()
{
    static ProfileFileOperations files = DefaultProfileFiles();
    return files;
}

} // namespace pm
