// A key read from its profile file, or written by replacing the file whole.
//
// Start reading at WriteProfileValue at the bottom: it locks, reads, changes
// one key in a ProfileDocument and puts a whole new file in place, so a reader
// or another running copy sees the old file or the new one, never half of one.
// What it will not do: wait more than a moment for the lock, replace a file it
// cannot read (over 1 MiB included), a file of another user's or one made
// read-only, or write a key whose query in this process found the file
// unreadable (the value in hand is then the caller's default, not the
// user's). The new file takes the old one's mode and is made in the folder of
// the file a final symlink points to, so the link stays a link.
#include "profile.h"

#include "document_cache.h"
#include "file_calls.h"
#include "file_lock.h"
#include "file_read.h"
#include "pm/identity.h"
#include "profile_document.h"
#include "stale_temporaries.h"
#include "temp_file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pm {
namespace profile {
namespace {

// What a new file starts with; its first line names the program whose
// folder it is in.
constexpr std::string_view newFileExplanation =
    ": values that programs keep between runs.\n"
    "; Each [application] section holds KEY=HEX lines, the value's bytes in\n"
    "; hexadecimal, two digits a byte, so a value reads back exactly as written.\n"
    "; A \"; KEY: text\" line above a key shows a text value readably; it is\n"
    "; rewritten with the value and never read. Other ';' lines are kept.\n";

std::string NewFileHeader()
{
    const std::string& owner = CurrentIdentity().className;
    std::string header = "; ";
    header += owner.empty() ? "Profile" : owner + " profile";
    header += newFileExplanation;
    return header;
}

// The keys whose query found their file unreadable, by file, application and
// key. The caller went on with a value that did not come from the file (the
// clock keeps its default), and writing that back once the file reads again
// would replace the user's value with it; a later query that reads the file
// lets the key be written again.
std::set<std::string>& UnreadKeys()
{
    static std::set<std::string> keys;
    return keys;
}

std::string UnreadKey(const std::string& path, std::string_view app, std::string_view key)
{
    std::string id = path;
    id += '\0';
    id += app;
    id += '\0';
    id += key;
    return id;
}

// 0 when every folder of the path is there or made now, else the error.
int MakeFolders(const std::string& folder)
{
    for (auto slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (Uninterrupted([&] { return ::mkdir(prefix.c_str(), 0700); }) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            return 0;
    }
}

// The file a path names once its final symlinks are followed (a dotfile
// manager keeps system.ini as a link into its own folder): the file to
// replace, in the folder where the new one is made. A link to nothing names
// the file it would create.
std::optional<std::string> FollowFinalLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (Uninterrupted([&] { return ::lstat(path.c_str(), &info); }) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = Uninterrupted([&] { return ::readlink(path.c_str(), target.data(), target.size()); });
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) == target.size()) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Why an old file is not ours to replace, or empty. Renaming over a file
// needs only the folder's permission, so the file's own is checked here: a
// file made read-only or kept by another user stays as it is.
std::string WhyNotReplace(const std::string& path, const struct stat& info)
{
    if (info.st_uid != ::geteuid())
        return "belongs to another user";
    if ((info.st_mode & S_IWUSR) == 0)
        return "is read-only";
    if (Uninterrupted([&] { return ::access(path.c_str(), W_OK); }) != 0)
        return Describe("may not be written", errno);
    return {};
}

// The reason the value was not stored, empty when it was.
[[gnu::cold]] std::string StoreValue(
    const std::string& path, std::string_view app, std::string_view key, std::span<const std::byte> value)
{
    if (UnreadKeys().contains(UnreadKey(path, app, key)))
        return "the file could not be read when this key was asked for, so the value is not the file's";
    if (const int error = MakeFolders(FolderOf(path)))
        return Describe("cannot make its folder", error);
    const auto target = FollowFinalLinks(path);
    if (!target)
        return Describe("cannot follow its link", errno);
    const FileLock lock(*target + ".lock", *target);
    if (!lock.held())
        return lock.failure();
    RemoveStaleTemporaries(*target);
    const ProfileFile file = ReadProfileFile(*target);
    if (file.status == ProfileFile::Status::Unreadable)
        return file.failure + ", so it is not replaced"; // what we cannot read we must not replace
    const bool exists = file.status == ProfileFile::Status::Read;
    if (exists) {
        if (auto why = WhyNotReplace(*target, file.info); !why.empty())
            return why;
    }
    auto document = std::make_shared<ProfileDocument>(exists ? *file.document : ProfileDocument(NewFileHeader()));
    document->set(app, key, value);
    TempFile temp(*target);
    if (auto failure = temp.replace(*target, document->text(), exists ? &file.info : nullptr); !failure.empty())
        return failure;
    struct stat info {};
    if (Uninterrupted([&] { return ::stat(target->c_str(), &info); }) == 0 && info.st_ino == temp.inode())
        Documents().remember(info, std::move(document));
    return {};
}

} // namespace
} // namespace profile

using namespace profile;

std::optional<std::vector<std::byte>> QueryProfileValue(HINI hini, std::string_view app, std::string_view key)
{
    const auto appName = ProfileAppName(app);
    const auto keyName = ProfileKeyName(key);
    const auto path = ProfilePath(hini);
    if (!appName || !keyName || !path)
        return std::nullopt;
    const auto file = ReadProfileFile(*path);
    const auto id = UnreadKey(*path, *appName, *keyName);
    if (file.status == ProfileFile::Status::Unreadable) {
        UnreadKeys().insert(id);
        return std::nullopt;
    }
    UnreadKeys().erase(id);
    if (file.status == ProfileFile::Status::Missing)
        return std::nullopt;
    return file.document->find(*appName, *keyName);
}

bool WriteProfileValue(HINI hini, std::string_view app, std::string_view key, std::span<const std::byte> value)
{
    const auto appName = ProfileAppName(app);
    const auto keyName = ProfileKeyName(key);
    const auto path = ProfilePath(hini);
    if (!appName || !keyName || !path)
        return false;
    const std::string failure = StoreValue(*path, *appName, *keyName, value);
    if (failure.empty())
        return true;
    // Not a report to the user, who sees no errors: a note for whoever reads
    // the session's log. A save writes several keys in a row, and when one
    // fails for a reason the others mostly fail for the same one: that is
    // one line, not one per key.
    static std::string lastNote;
    static std::chrono::steady_clock::time_point lastNoteAt;
    const auto now = std::chrono::steady_clock::now();
    const std::string note = *path + '\n' + failure;
    if (note != lastNote || now - lastNoteAt > std::chrono::seconds(5)) {
        std::fprintf(stderr, "%s: %s not saved in %s: %s\n", program_invocation_short_name, keyName->c_str(),
            path->c_str(), failure.c_str());
        lastNote = note;
    }
    lastNoteAt = now;
    return false;
}

} // namespace pm
