// The profile files read last, parsed, kept for as long as a file shows no
// change: a start's queries and a shutdown's writes read it once.
#pragma once

#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "profile_document.h"

namespace pm::profile {

// Who a file is, as far as telling that it has not changed goes: a write of
// ours makes a new file (a new inode), an edit in place changes the times.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    explicit FileStamp(const struct stat& info);
    bool operator==(const FileStamp& other) const;
};

// The files read last, parsed, so that the five queries of a start and the
// five writes of a shutdown read the file once rather than ten times.
class DocumentCache {
public:
    std::shared_ptr<const ProfileDocument> find(const struct stat& info) const;
    void remember(const struct stat& info, std::shared_ptr<const ProfileDocument> document);

private:
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<const ProfileDocument> document;
    };
    std::vector<Entry> entries_;
};

// The process's cache.
DocumentCache& Documents();

// File times are coarse (a few milliseconds, seconds on some file systems):
// a file changed in place in the same tick as our read would keep its stamp.
// So a file read is kept only when it was last changed well before; the files
// we write ourselves are new files made under the lock and always kept.
bool ChangedLongAgo(const struct stat& info);

} // namespace pm::profile
