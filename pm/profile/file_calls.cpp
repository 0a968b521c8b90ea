// Errors in words, descriptors opened over signals, and paths taken apart
// (file_calls.h).
#include "file_calls.h"

#include <cstring>

namespace pm::profile {

std::string Describe(std::string_view what, int error)
{
    std::string text(what);
    text += ": ";
    text += std::strerror(error);
    return text;
}

FileDescriptor OpenFile(const std::string& path, int flags, mode_t mode)
{
    // A failed open gives a descriptor that tests false and leaves errno for the caller, as
    // FileLock needs for its message.
    return FileDescriptor(Uninterrupted([&] { return ProfileFiles().open(path.c_str(), flags, mode); }));
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the part before the slash is empty, so the root is named outright; "/a/b" gives
    // "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // A path ending in a slash has an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace pm::profile
