// Which desktop the program opens: the entry of the program's backend table
// that its <NAME>_BACKEND variable asks for, else the first that can run
// here and opens. What was tried is said in one line when none opens.
#include <cstdlib>
#include <string>
#include <vector>

#include "pm/identity.h"
#include "session.h"

namespace pm {
namespace {

bool SameName(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// A value from the environment as the line shows it: a control character in
// it would break the one line in two.
std::string Shown(std::string_view value)
{
    std::string text(value);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

// "X11 $DISPLAY ":1"", or "X11 $DISPLAY not set": what the entry would have
// opened.
std::string Tried(const BackendEntry& e)
{
    std::string text(e.desktop.empty() ? e.name : e.desktop);
    if (e.displayVariable.empty())
        return text;
    text += " $";
    text += e.displayVariable;
    const char* value = std::getenv(std::string(e.displayVariable).c_str());
    if (value && *value) {
        text += " \"";
        text += Shown(value);
        text += '"';
    } else {
        text += " not set";
    }
    return text;
}

// " (it may be a, b or c)": the entries this build has.
std::string Choices(std::span<const BackendEntry> entries)
{
    std::vector<std::string_view> built;
    for (const BackendEntry& e : entries)
        if (e.create)
            built.push_back(e.name);
    if (built.empty())
        return {};
    std::string text = " (it may be ";
    for (std::size_t i = 0; i < built.size(); ++i) {
        if (i > 0)
            text += i + 1 == built.size() ? " or " : ", ";
        text += built[i];
    }
    return text + ")";
}

std::string NoDisplay(std::string tried)
{
    return "cannot open a display (" + (tried.empty() ? std::string("this program has no backend") : tried) + ")";
}

} // namespace

BackendChoice ChooseBackend(std::span<const BackendEntry> entries, std::string_view requested)
{
    BackendChoice choice;
    if (!requested.empty()) {
        const std::string variable = ProgramVariable("BACKEND");
        for (const BackendEntry& e : entries) {
            if (!SameName(e.name, requested))
                continue;
            if (!e.create)
                choice.failure = variable + "=" + Shown(requested) + ": this program was built without "
                    + std::string(e.name);
            else if (!(choice.backend = e.create()))
                choice.failure = NoDisplay(Tried(e));
            return choice;
        }
        choice.failure = variable + "=" + Shown(requested) + " names no backend" + Choices(entries);
        return choice;
    }
    std::string tried;
    for (const BackendEntry& e : entries) {
        if (!e.create)
            continue;
        if ((!e.canRun || e.canRun()) && (choice.backend = e.create()))
            return choice;
        tried += (tried.empty() ? "" : " or ") + Tried(e);
    }
    choice.failure = NoDisplay(tried);
    return choice;
}

bool Session::openBackend()
{
    if (backend_)
        return true;
    const char* requested = std::getenv(ProgramVariable("BACKEND").c_str());
    BackendChoice choice = ChooseBackend(backendTable, requested ? requested : "");
    if (!choice.backend) {
        SayOnStderr(choice.failure);
        return false;
    }
    backend_ = std::move(choice.backend);
    return true;
}

void SetBackendTable(std::span<const BackendEntry> entries)
{
    Session::get().backendTable.assign(entries.begin(), entries.end());
}

bool OpenDesktop() { return Session::get().openBackend(); }

} // namespace pm
