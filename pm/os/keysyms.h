// Keys as PM names them, from a keysym. X and xkbcommon number keysyms
// alike (xkbcommon took X's list), so both native backends read a key's
// virtual key and its own modifier here.
#pragma once

#include <X11/keysym.h>
#include <cstdint>

#include "pm/pm.h"

namespace pm {

// VK_* for the keys a dialog handles itself; 0 for the others, which come
// as characters.
inline USHORT VirtualKeyForKeysym(std::uint32_t keysym)
{
    switch (keysym) {
    case XK_Escape:
        return VK_ESC;
    case XK_Return:
        return VK_NEWLINE;
    case XK_KP_Enter:
        return VK_ENTER;
    case XK_Tab:
    case XK_KP_Tab:
        return VK_TAB;
    case XK_ISO_Left_Tab:
        return VK_BACKTAB;
    case XK_BackSpace:
        return VK_BACKSPACE;
    case XK_Delete:
    case XK_KP_Delete:
        return VK_DELETE;
    case XK_Insert:
    case XK_KP_Insert:
        return VK_INSERT;
    case XK_Home:
    case XK_KP_Home:
        return VK_HOME;
    case XK_End:
    case XK_KP_End:
        return VK_END;
    case XK_Page_Up:
    case XK_KP_Page_Up:
        return VK_PAGEUP;
    case XK_Page_Down:
    case XK_KP_Page_Down:
        return VK_PAGEDOWN;
    case XK_Left:
    case XK_KP_Left:
        return VK_LEFT;
    case XK_Right:
    case XK_KP_Right:
        return VK_RIGHT;
    case XK_Up:
    case XK_KP_Up:
        return VK_UP;
    case XK_Down:
    case XK_KP_Down:
        return VK_DOWN;
    case XK_space:
    case XK_KP_Space:
        return VK_SPACE;
    case XK_Shift_L:
    case XK_Shift_R:
        return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
        return VK_CTRL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return VK_ALT;
    default:
        return 0;
    }
}

// The KC_* held as the desktop reports them (what was down before this
// key), with the key's own modifier added when it goes down and taken away
// when it comes up.
inline USHORT WithOwnModifier(USHORT held, std::uint32_t keysym, bool keyUp)
{
    USHORT own = 0;
    switch (VirtualKeyForKeysym(keysym)) {
    case VK_SHIFT:
        own = KC_SHIFT;
        break;
    case VK_CTRL:
        own = KC_CTRL;
        break;
    case VK_ALT:
        own = KC_ALT;
        break;
    default:
        break;
    }
    return keyUp ? static_cast<USHORT>(held & ~own) : static_cast<USHORT>(held | own);
}

} // namespace pm
