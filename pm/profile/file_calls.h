// What the store's parts call files with: descriptors that close themselves,
// calls made again when a signal interrupts them, and the folder and name
// of a path. Opening and closing go through the table in profile_files.h,
// as do the other calls that tests make fail.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <type_traits>
#include <utility>

#include "profile_files.h"

namespace pm::profile {

// "what: " and the error's text.
std::string Describe(std::string_view what, int error);

// A call made again for as long as a signal's handler interrupts it: a
// signal is no failure of the file's, and the clock takes them (the one that
// is to end it among them) at any moment.
template <class Call> auto Uninterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        bool failed = false;
        if constexpr (std::is_pointer_v<decltype(result)>)
            failed = result == nullptr;
        else
            failed = result < 0;
        if (!failed || errno != EINTR)
            return result;
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { close(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Some file systems report a failed write only here. An EINTR is no
    // failure: Linux has let go of the descriptor by then (closing it again
    // could close another's), and what we wrote has been synced before.
    bool close() noexcept
    {
        const int fd = std::exchange(fd_, -1);
        return fd >= 0 && (ProfileFiles().close(fd) == 0 || errno == EINTR);
    }

private:
    int fd_;
};


FileDescriptor OpenFile(const std::string& path, int flags, mode_t mode = 0);

// The folder of a path ("." for a bare name) and its last part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

} // namespace pm::profile
