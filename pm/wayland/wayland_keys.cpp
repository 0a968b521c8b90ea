/*
 * Translates xkbcommon keysyms, held modifiers, kernel button codes and typed UTF-8 into the forms
 * PM uses, with functions that keep no state.
 */
#include "wayland_keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "keysyms.h"
#include "pm/utf8.h"

namespace pm::wayland {

USHORT VirtualKeyFor(std::uint32_t keysym) { return VirtualKeyForKeysym(keysym); }

USHORT ModifiersFor(HeldModifiers held, std::uint32_t keysym, bool keyUp)
{
    USHORT m = (held.shift ? KC_SHIFT : 0) | (held.ctrl ? KC_CTRL : 0) | (held.alt ? KC_ALT : 0);
    return WithOwnModifier(m, keysym, keyUp);
}

int PmButtonFor(std::uint32_t code)
{
    switch (code) {
    case BTN_LEFT:
        return 1;
    case BTN_RIGHT:
        return 2;
    case BTN_MIDDLE:
        return 3;
    default:
        return 0;
    }
}

std::string PrintableText(std::string_view utf8)
{
    std::string out;
    std::size_t i = 0;
    // The loop has no step of its own: it ends only because NextUtf8 moves i past what it reads,
    // bad bytes included.
    while (i < utf8.size())
        if (const char32_t cp = NextUtf8(utf8, i).value_or(0xFFFD); !IsControlCharacter(cp))
            AppendUtf8(out, cp);
    return out;
}

} // namespace pm::wayland
