// What PM makes of a Wayland seat's keys and buttons: virtual keys from
// xkbcommon's keysyms, shift states, button numbers from the kernel's codes,
// and typed text as the core wants it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pm/pm.h"

namespace pm::wayland {

// VK_* for the keys PM names, 0 for the others.
USHORT VirtualKeyFor(std::uint32_t keysym);

// The modifiers held before a key event, as PM's KC_SHIFT, KC_CTRL and
// KC_ALT.
struct HeldModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The shift state as it stands after the key event: a modifier key itself
// is added by its press and taken away by its release.
USHORT ModifiersFor(HeldModifiers held, std::uint32_t keysym, bool keyUp);

// PM numbers the buttons left, right, middle; 0 for the others. `code` is
// the kernel's (BTN_LEFT and so on), as wl_pointer reports it.
int PmButtonFor(std::uint32_t code);

// Typed text without the control characters, which PM reports as virtual
// keys; bad UTF-8 becomes U+FFFD.
std::string PrintableText(std::string_view utf8);

} // namespace pm::wayland
