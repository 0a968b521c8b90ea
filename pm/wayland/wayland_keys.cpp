#include "wayland_keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "pm/utf8.h"

namespace pm::wayland {

USHORT VirtualKeyFor(std::uint32_t keysym)
{
    switch (keysym) {
    case XKB_KEY_Escape:
        return VK_ESC;
    case XKB_KEY_Return:
        return VK_NEWLINE;
    case XKB_KEY_KP_Enter:
        return VK_ENTER;
    case XKB_KEY_Tab:
    case XKB_KEY_KP_Tab:
        return VK_TAB;
    case XKB_KEY_ISO_Left_Tab:
        return VK_BACKTAB;
    case XKB_KEY_BackSpace:
        return VK_BACKSPACE;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete:
        return VK_DELETE;
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert:
        return VK_INSERT;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home:
        return VK_HOME;
    case XKB_KEY_End:
    case XKB_KEY_KP_End:
        return VK_END;
    case XKB_KEY_Page_Up:
    case XKB_KEY_KP_Page_Up:
        return VK_PAGEUP;
    case XKB_KEY_Page_Down:
    case XKB_KEY_KP_Page_Down:
        return VK_PAGEDOWN;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left:
        return VK_LEFT;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right:
        return VK_RIGHT;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up:
        return VK_UP;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down:
        return VK_DOWN;
    case XKB_KEY_space:
    case XKB_KEY_KP_Space:
        return VK_SPACE;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
        return VK_SHIFT;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
        return VK_CTRL;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R:
        return VK_ALT;
    default:
        return 0;
    }
}

USHORT ModifiersFor(HeldModifiers held, std::uint32_t keysym, bool keyUp)
{
    USHORT m = (held.shift ? KC_SHIFT : 0) | (held.ctrl ? KC_CTRL : 0) | (held.alt ? KC_ALT : 0);
    USHORT own = 0;
    switch (VirtualKeyFor(keysym)) {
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
    return keyUp ? static_cast<USHORT>(m & ~own) : static_cast<USHORT>(m | own);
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
    while (i < utf8.size())
        if (const char32_t cp = NextUtf8(utf8, i).value_or(0xFFFD); !IsControlCharacter(cp))
            AppendUtf8(out, cp);
    return out;
}

} // namespace pm::wayland
