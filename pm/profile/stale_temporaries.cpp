// Finding and removing the new files that no writer will rename any more
// (stale_temporaries.h); temp_file.cpp names them.
#include "stale_temporaries.h"

#include "file_calls.h"

#include <dirent.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace pm::profile {
namespace {

// Clears a profile's folder of leftover new files by matching each entry's name against the two
// patterns such files are given. The match is strict, since whatever passes it is unlinked.
bool AllOf(std::string_view text, std::string_view characters)
{
    return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

constexpr std::string_view digits = "0123456789";

// Our temporary files: ".system.ini.tmp.<pid>.<n>", and "system.ini.tmp.XXXXXX"
// as earlier versions named them.
bool IsOurTemporary(std::string_view entry, const std::string& name)
{
    const std::string hidden = "." + name + ".tmp.";
    if (entry.starts_with(hidden)) {
        entry.remove_prefix(hidden.size());
        // For system.ini, ".system.ini.tmp.812.3" leaves "812.3", split into "812" and "3". "812"
        // alone has no dot and "812." an empty second part, so neither matches; nor does
        // "812.3.4", whose second part holds a dot.
        const auto dot = entry.find('.');
        return dot != std::string_view::npos && AllOf(entry.substr(0, dot), digits)
            && AllOf(entry.substr(dot + 1), digits);
    }
    const std::string old = name + ".tmp.";
    return entry.starts_with(old) && entry.size() == old.size() + 6
        && AllOf(entry.substr(old.size()), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

} // namespace

void RemoveStaleTemporaries(const std::string& target)
{
    DIR* folder = Uninterrupted([&] { return ::opendir(FolderOf(target).c_str()); });
    if (!folder)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(folder, ::closedir);
    const std::string name = NameOf(target);
    while (const dirent* entry = ::readdir(folder)) {
        // The result is ignored: a file that cannot be removed does not stop the write, and the
        // next call tries again.
        if (IsOurTemporary(entry->d_name, name))
            Uninterrupted([&] { return ::unlinkat(::dirfd(folder), entry->d_name, 0); });
    }
}

} // namespace pm::profile
