// The program's identity (pm/identity.h), kept where every room can reach
// it: the text room is the one they all link.
#include "pm/identity.h"

#include <cerrno>
#include <unistd.h>

#include <utility>

namespace pm {
namespace {

ProgramIdentity& Identity()
{
    static ProgramIdentity given;
    return given;
}

} // namespace

void SetProgramIdentity(ProgramIdentity given) { Identity() = std::move(given); }

const ProgramIdentity& CurrentIdentity() { return Identity(); }

std::string ProgramVariable(std::string_view what)
{
    std::string variable;
    for (const char c : Identity().name) {
        if (c >= 'a' && c <= 'z')
            variable += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            variable += c;
        else
            variable += '_';
    }
    if (!variable.empty())
        variable += '_';
    variable += what;
    return variable;
}

void SayOnStderr(std::string_view text)
{
    std::string line;
    if (!Identity().name.empty())
        line = Identity().name + ": ";
    line += text;
    line += '\n';
    // One write: lines of two processes on the same log never interleave.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace pm
