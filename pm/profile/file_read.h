// A profile file read whole and parsed, or why it could not be.
#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>

#include "profile_document.h"

namespace pm::profile {

struct ProfileFile {
    enum class Status { Read, Missing, Unreadable } status;
    std::string failure;                             // why it is unreadable
    struct stat info {};                             // when read
    std::shared_ptr<const ProfileDocument> document; // when read
};

// The file at path, from the cache while it has not changed. A FIFO, a
// device or anything over 1 MiB is unreadable, so it is never replaced.
ProfileFile ReadProfileFile(const std::string& path);

} // namespace pm::profile
