// Where each profile file lives: the environment's choice, else the
// program's folder in the user's configuration.
#include "profile.h"

#include "pm/identity.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pm {

// Turns a profile handle into a path by reading the environment anew on each call, from the most
// specific setting to the least. It only builds the string: whether the file exists is left to the
// caller.
std::optional<std::string> ProfilePath(HINI hini)
{
    const char* variable = nullptr;
    const char* file = nullptr;
    if (hini == HINI_SYSTEMPROFILE) {
        variable = "SYSTEM_INI";
        file = "system.ini";
    } else if (hini == HINI_USERPROFILE) {
        variable = "USER_INI";
        file = "user.ini";
    } else {
        return std::nullopt;
    }
    // An empty variable counts as unset. A set one is returned as it stands, relative or not, and
    // needs no config folder.
    if (const char* path = std::getenv(variable); path && *path)
        return path;
    const std::string& folder = CurrentIdentity().configFolder;
    if (folder.empty())
        return std::nullopt;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + '/' + folder + '/' + file;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // getpwuid gives null for a user without an entry, hence the second test of home.
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home)
        return std::nullopt;
    return std::string(home) + "/.config/" + folder + '/' + file;
}

} // namespace pm
