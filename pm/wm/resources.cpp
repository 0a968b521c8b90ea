// The program's string table and the task list.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pm/dialog.h"
#include "session.h"
#include "trace.h"

namespace pm {
namespace {

// Holds the string, dialog and binary tables a program registers and the list of task entries,
// each in a function-local static built on first use. The Set functions store only a span, so the
// caller's array must outlive the lookups, and a second call replaces the first table. Task
// entries are copied in under a new handle and leave by handle, by window, or when
// SwitchListTitles finds their window gone.
std::span<const StringResource>& ProgramStrings()
{
    static std::span<const StringResource> strings;
    return strings;
}

struct SwitchEntry {
    HSWITCH handle;
    SWCNTRL data;
};

std::vector<SwitchEntry>& SwitchList()
{
    static std::vector<SwitchEntry> list;
    return list;
}

// Starts at 1 because WinAddSwitchEntry returns NULLHANDLE for failure.
HSWITCH nextSwitch = 1;

std::span<const DialogTemplate>& ProgramDialogs()
{
    static std::span<const DialogTemplate> dialogs;
    return dialogs;
}

std::span<const BinaryResource>& ProgramBinaries()
{
    static std::span<const BinaryResource> binaries;
    return binaries;
}

} // namespace

void SetProgramDialogs(std::span<const DialogTemplate> dialogs) { ProgramDialogs() = dialogs; }
void SetProgramBinaries(std::span<const BinaryResource> binaries) { ProgramBinaries() = binaries; }

const DialogTemplate* FindProgramDialog(ULONG id)
{
    // The first match wins, and the result points into the registered array, not to a copy.
    for (const auto& d : ProgramDialogs())
        if (d.id == id)
            return &d;
    return nullptr;
}

const BinaryResource* FindProgramBinary(ULONG type, ULONG id)
{
    for (const auto& b : ProgramBinaries())
        if (b.type == type && b.id == id)
            return &b;
    return nullptr;
}

void SetProgramStrings(std::span<const StringResource> strings) { ProgramStrings() = strings; }

void ForgetSwitchEntries(HWND hwnd)
{
    std::erase_if(SwitchList(), [hwnd](const SwitchEntry& e) { return e.data.hwnd == hwnd; });
}

std::vector<std::string> SwitchListTitles()
{
    // An entry lives as long as its window: the desktop's window list is the
    // task list, and a destroyed window is no longer in it.
    auto& list = SwitchList();
    std::erase_if(list, [](const SwitchEntry& e) { return !Session::get().find(e.data.hwnd); });
    std::vector<std::string> titles;
    for (const auto& e : list)
        titles.emplace_back(e.data.szSwtitle);
    return titles;
}

} // namespace pm

LONG WinLoadString(HAB, HMODULE module, ULONG id, LONG bufferLength, PSZ buffer)
{
    pm::ApiCall api("WinLoadString");
    if (!buffer || bufferLength <= 0)
        return 0;
    // Emptied before the module check, so a failed lookup leaves an empty string, not old text.
    buffer[0] = '\0';
    if (module != NULLHANDLE)
        return 0;
    for (const auto& s : pm::ProgramStrings()) {
        if (s.id == id && s.text) {
            // One byte is kept for the terminator: with bufferLength 5, a text of 7 characters
            // gives n = 4 and the zero goes to buffer[4].
            const size_t n = std::min(std::strlen(s.text), static_cast<size_t>(bufferLength - 1));
            std::memcpy(buffer, s.text, n);
            buffer[n] = '\0';
            return static_cast<LONG>(n);
        }
    }
    return 0;
}

HSWITCH WinAddSwitchEntry(const SWCNTRL* entry)
{
    pm::ApiCall api("WinAddSwitchEntry");
    if (!entry || !pm::Session::get().find(entry->hwnd))
        return NULLHANDLE;
    SWCNTRL copy = *entry;
    // SwitchListTitles reads the title up to its zero, so one that fills the whole array is cut
    // here.
    copy.szSwtitle[sizeof copy.szSwtitle - 1] = '\0';
    const HSWITCH h = pm::nextSwitch++;
    pm::SwitchList().push_back({ h, copy });
    return h;
}

BOOL WinRemoveSwitchEntry(HSWITCH entry)
{
    return std::erase_if(pm::SwitchList(), [entry](const auto& e) { return e.handle == entry; }) > 0;
}
