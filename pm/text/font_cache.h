// What fontconfig answered for a font request, kept in a small file of the
// user's cache folder so that a later start can open the same face without
// loading fontconfig's configuration (most of a start's work otherwise).
//
// An answer is used only while everything fontconfig based it on is as it
// was: the configuration files it read and the folders they came from, the
// usual places of a user's configuration that did not exist, every font
// folder, the matched font file, the environment fontconfig reads, and the
// library versions. The entry itself vouches for its font file: a regular
// file, the one it was (device, inode, size, mode and times), reached by the
// links it was reached by then; it is opened without waiting, so a FIFO, a
// device or a file that is gone or other is never read. Anything else (an
// unreadable, foreign, corrupt, older or huge file) means no cached answer;
// a cache that cannot be written is no cache. The caller goes to fontconfig
// then, as if there were no cache at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pm/backend.h"

namespace pm::fontcache {

// One request's answer: the face fontconfig prepared for it (its pattern in
// fontconfig's text form) and what fontconfig's rules said of its rendering.
struct Entry {
    std::string request; // the family as asked for
    double pixelSize = 0;
    std::string prepared;
    FontRendering configured;
    std::string fontFile; // the prepared face's file, as the pattern names it
};

// The cache file in use: $XDG_CACHE_HOME/FOLDER/fonts, or
// $HOME/.cache/FOLDER/fonts, FOLDER the program's cache folder
// (pm/identity.h); empty when there is none. Tests name their own (an empty
// name turns the cache off; nothing goes back to the environment's).
std::string CacheFile();
void SetCacheFile(std::optional<std::string> path);

// The environment fontconfig and the matching read, as one text.
std::string EnvironmentKey();

// The state of each path (missing is a state too), as one text.
std::string PathsKey(const std::vector<std::string>& paths);

// Places of a configuration that fontconfig reads when they exist: a user's
// first fonts.conf changes the answers without changing any file that was
// read before.
std::vector<std::string> ConfigurationCandidates();

// Where the cache file is valid (same versions, environment and paths),
// the entry for the request while its font file is as it was; nothing
// otherwise.
std::optional<Entry> Lookup(const std::string& file, const std::string& request, double pixelSize);

// Records an entry, with what its font file is now, and the paths its
// answer depends on. Entries of a cache that is no longer valid are dropped;
// the file is replaced whole.
// False when it could not be written (nothing else happens then).
bool Store(const std::string& file, const Entry& entry, const std::vector<std::string>& paths);

} // namespace pm::fontcache
