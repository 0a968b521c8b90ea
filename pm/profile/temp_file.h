// How a profile file is replaced whole: a new file, made beside the old one
// and renamed over it, so that a reader sees the old file or the new one and
// never half of one.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "file_calls.h"

namespace pm::profile {

// A new file beside the profile, gone again unless it has replaced it. Its
// name, ".NAME.tmp.<pid>.<n>", is one that RemoveStaleTemporaries knows.
class TempFile {
public:
    explicit TempFile(const std::string& target);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Puts text in place of target, with old's mode and group when there is
    // an old file. Empty when done, else what failed.
    std::string replace(const std::string& target, std::string_view text, const struct stat* old);

    ino_t inode() const noexcept { return inode_; }

private:
    // An interrupted rename may have happened all the same; then the retry
    // finds no file to move and the target is ours.
    bool renameOver(const std::string& target);

    // 0 when all of text is written, else the error.
    int writeAll(std::string_view text);

    std::string path_;
    FileDescriptor fd_;
    std::string failure_;
    bool created_ = false;
    bool renamed_ = false;
    ino_t inode_ = 0;
};

} // namespace pm::profile
