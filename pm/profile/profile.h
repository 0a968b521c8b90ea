// The profile room, pm/profile: the two text files behind PrfQueryProfileData
// and PrfWriteProfileData, which people can read and mend by hand: system.ini
// (HINI_SYSTEMPROFILE) and user.ini (HINI_USERPROFILE) in the program's
// folder of $XDG_CONFIG_HOME, or wherever SYSTEM_INI and USER_INI point.
//   profile.h           what the window manager calls: where a file lives,
//                       one key read or written in it
//   store.cpp           those reads and writes (start reading here, at
//                       WriteProfileValue); path.cpp where the files live
//   profile_document.h  one file's text, parsed, searched and changed one
//                       key at a time, touching no file (document.cpp)
//   file_read.h         a file read whole and parsed, within its size limit
//   document_cache.h    the files read last, kept while they do not change
//   file_lock.h         the lock beside a file that its writers take in turn
//   deadline.h          how a wait for that lock ends in time
//   temp_file.h         the new file, made beside the old one and renamed
//                       over it
//   stale_temporaries.h new files that a writer killed on its way left behind
//   file_calls.h        descriptors and calls made again over signals
//   profile_files.h     the file operations, one table that tests replace
// The room sees only the public headers in pm/include/pm/; of the text room
// it takes the code (the program's identity, UTF-8) but none of its headers.
// The window manager links it for its Prf* calls.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pm/pm.h"

namespace pm {

// The file behind hini as the environment says now: $SYSTEM_INI or $USER_INI
// when set, else system.ini or user.ini in $XDG_CONFIG_HOME/FOLDER/ (an
// absolute XDG_CONFIG_HOME only, as XDG asks), else in ~/.config/FOLDER/,
// FOLDER the program's config folder (pm/identity.h). nullopt for any other
// handle, or when no home folder or no config folder is known.
std::optional<std::string> ProfilePath(HINI hini);

// The value of key in app in hini's file; nullopt when a name cannot be held
// (ProfileAppName, ProfileKeyName), the file is missing or unreadable (over
// 1 MiB counts as unreadable), or the entry is absent or broken.
std::optional<std::vector<std::byte>> QueryProfileValue(HINI hini, std::string_view app, std::string_view key);

// Makes value the whole value of key in app in hini's file, creating the file
// and its folders when needed, under a lock and by replacing the file whole.
// false when nothing was changed: a name cannot be held, the file cannot be
// read or written, is not ours to replace, or this key's query found it
// unreadable (see store.cpp); a failure also says why in one line on
// standard error.
bool WriteProfileValue(HINI hini, std::string_view app, std::string_view key, std::span<const std::byte> value);

} // namespace pm
