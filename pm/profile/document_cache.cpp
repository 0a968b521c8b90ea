// What tells a file unchanged, and the few files kept (document_cache.h).
#include "document_cache.h"

#include <time.h>
#include <utility>

namespace pm::profile {

FileStamp::FileStamp(const struct stat& info)
    : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
{
}

bool FileStamp::operator==(const FileStamp& other) const
{
    // The change time catches an edit whose modification time was put back afterwards. Nanoseconds
    // count too, so two writes within one second can differ.
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
        && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

std::shared_ptr<const ProfileDocument> DocumentCache::find(const struct stat& info) const
{
    const FileStamp stamp(info);
    for (const auto& entry : entries_) {
        // The caller shares ownership, so the document outlives its entry's removal.
        if (entry.stamp == stamp)
            return entry.document;
    }
    return nullptr;
}

void DocumentCache::remember(const struct stat& info, std::shared_ptr<const ProfileDocument> document)
{
    const FileStamp stamp(info);
    // An older stamp of the same file goes first, so no file takes two of the four places.
    std::erase_if(entries_, [&](const Entry& e) { return e.stamp.device == stamp.device && e.stamp.inode == stamp.inode; });
    // The front entry was remembered longest ago; a find does not move an entry back.
    if (entries_.size() >= 4)
        entries_.erase(entries_.begin());
    entries_.push_back({ stamp, std::move(document) });
}

DocumentCache& Documents()
{
    static DocumentCache cache;
    return cache;
}

bool ChangedLongAgo(const struct stat& info)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds only: a change at 10.9 counts as long ago from 13.0 on, since 10 + 2 < 13. A
    // time in the future never does.
    return info.st_mtim.tv_sec + 2 < now.tv_sec;
}

} // namespace pm::profile
