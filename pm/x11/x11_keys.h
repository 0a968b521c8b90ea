// What PM makes of X's keys, buttons and text: virtual keys, shift states,
// button numbers, and the UTF-8 that the core expects in every string.
#pragma once

#include <X11/X.h>

#include <string>
#include <string_view>

#include "pm/pm.h"

namespace pm::x11 {

// VK_* for the keys PM names, 0 for the others.
USHORT VirtualKeyFor(KeySym keysym);

// KC_SHIFT, KC_CTRL and KC_ALT as they stand after the key event: `state` is
// X's state before it, so a modifier key itself is added or taken away.
USHORT ModifiersFor(unsigned state, KeySym keysym, bool keyUp);

// PM numbers the buttons left, right, middle; 0 for the wheel and the rest.
int PmButtonFor(unsigned xButton);

// Typed text as the core wants it: control characters (which PM reports as
// virtual keys) left out.
std::string PrintableText(std::string_view utf8);

std::string Latin1ToUtf8(std::string_view latin1);

// The character a keysym stands for, as UTF-8; empty for function keys. Used
// when no input method is there to say what was typed.
std::string KeysymToUtf8(KeySym keysym);

// For the old STRING properties: what Latin-1 cannot say becomes '?'; bad
// UTF-8 is tolerated.
std::string Utf8ToLatin1(std::string_view utf8);

} // namespace pm::x11
