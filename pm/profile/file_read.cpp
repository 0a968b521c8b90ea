// Reading a profile file within its size limit (file_read.h).
#include "file_read.h"

#include "document_cache.h"
#include "file_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace pm::profile {
namespace {

// Larger than any profile a person keeps by hand; a file over it is taken for
// something else and treated as unreadable, so it is never replaced either.
constexpr off_t sizeLimit = 1 << 20;

ProfileFile Unreadable(std::string why) { return { ProfileFile::Status::Unreadable, std::move(why), {}, nullptr }; }

} // namespace

ProfileFile ReadProfileFile(const std::string& path)
{
    struct stat info {};
    if (Uninterrupted([&] { return ::stat(path.c_str(), &info); }) == 0) {
        if (auto document = Documents().find(info))
            return { ProfileFile::Status::Read, {}, info, std::move(document) };
    }
    // O_NONBLOCK: a FIFO in the profile's place must not hang the caller.
    FileDescriptor fd = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!fd) {
        if (errno == ENOENT)
            return { ProfileFile::Status::Missing, {}, {}, nullptr };
        return Unreadable(Describe("cannot be opened", errno));
    }
    if (Uninterrupted([&] { return ProfileFiles().fstat(fd.get(), &info); }) != 0)
        return Unreadable(Describe("cannot be examined", errno));
    if (!S_ISREG(info.st_mode))
        return Unreadable("is not a regular file");
    if (info.st_size > sizeLimit)
        return Unreadable("is larger than 1 MiB");
    // Room for what fstat said and one byte more, which tells a file that
    // has grown since; such a file gets more room, up to one byte over the
    // limit. (A buffer of the limit's size for every read would be a
    // megabyte written each time, and the allocator keeps what it got.)
    const std::size_t most = static_cast<std::size_t>(sizeLimit) + 1;
    std::string text(std::min(static_cast<std::size_t>(info.st_size) + 1, most), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() == most)
                break;
            text.resize(std::min(text.size() * 2, most));
        }
        const ssize_t got = ProfileFiles().read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Unreadable(Describe("cannot be read", errno));
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > static_cast<std::size_t>(sizeLimit))
        return Unreadable("is larger than 1 MiB");
    text.resize(used);
    auto document = std::make_shared<const ProfileDocument>(text);
    if (ChangedLongAgo(info))
        Documents().remember(info, document);
    return { ProfileFile::Status::Read, {}, info, std::move(document) };
}

} // namespace pm::profile
