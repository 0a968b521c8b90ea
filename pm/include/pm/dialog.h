// Dialog templates and the program's binary resources, as the program hands
// them to the platform: declarative data, one template per dialog, in the
// order and with the values of the compiled resources.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "pm/pm.h"

namespace pm {

struct PresParam {
    ULONG id;               // PP_FONTNAMESIZE, ...
    std::string_view value; // "10.Helv"
};

// One window of a template: the frame or a control. Positions and sizes are
// dialog units; the position is the lower-left corner relative to the parent
// (for an FS_MOUSEALIGN frame: relative to the mouse pointer).
struct DialogItem {
    PCSZ className = nullptr;  // WC_FRAME, WC_BUTTON, WC_STATIC, ...
    PCSZ text = nullptr;       // nullptr: no text
    USHORT textResource = 0;   // non-zero: the text names this resource (0xFF, id)
    ULONG id = 0;
    SHORT x = 0;
    SHORT y = 0;
    SHORT cx = 0;
    SHORT cy = 0;
    ULONG style = 0;
    std::span<const PresParam> presParams {};
    // Control data: a frame's creation flags, a value set's rows and columns.
    ULONG frameFlags = 0;
    USHORT rows = 0;
    USHORT columns = 0;
};

struct DialogTemplate {
    ULONG id = 0;
    USHORT codePage = 437;
    ULONG focusItem = 0; // 0: none
    DialogItem frame;
    std::span<const DialogItem> controls; // template order = tab order
};

struct BinaryResource {
    ULONG type; // RT_POINTER, RT_BITMAP
    ULONG id;
    std::span<const std::byte> data;
};

// The program's own resources, addressed with module NULLHANDLE.
void SetProgramDialogs(std::span<const DialogTemplate> dialogs);
void SetProgramBinaries(std::span<const BinaryResource> binaries);
const DialogTemplate* FindProgramDialog(ULONG id);
const BinaryResource* FindProgramBinary(ULONG type, ULONG id);

} // namespace pm
