// Who the program is: the names by which the layer shows it to the desktop
// and finds its files. The layer names no program of its own; the program's
// entry gives it these before anything else (SetProgramIdentity), and a test
// may give its own.
#pragma once

#include <string>
#include <string_view>

namespace pm {

struct ProgramIdentity {
    // As its command is called: the start of every line it says on stderr
    // ("name: ..."), the instance name of X's WM_CLASS, and, upper-cased,
    // the start of its environment variables (ProgramVariable).
    std::string name;
    // The class of all its instances, as X's WM_CLASS names it; new profile
    // files name it in their first line.
    std::string className;
    // The folders, under $XDG_CONFIG_HOME (else ~/.config) and
    // $XDG_CACHE_HOME (else ~/.cache), that hold its profiles and its font
    // cache. Empty: the profiles only where SYSTEM_INI and USER_INI point,
    // and no font cache.
    std::string configFolder;
    std::string cacheFolder;
};

// Replaces the identity in use; until the first call every name is empty.
void SetProgramIdentity(ProgramIdentity identity);
const ProgramIdentity& CurrentIdentity();

// The program's environment variable for `what`: its name upper-cased (any
// character but a letter or a digit an underscore), '_', and `what`: a
// program named "clock" reads CLOCK_BACKEND for "BACKEND". Without a name,
// `what` alone.
std::string ProgramVariable(std::string_view what);

// One line on stderr in the program's voice, "name: text", in one write.
void SayOnStderr(std::string_view text);

} // namespace pm
