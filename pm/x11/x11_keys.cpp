#include "x11_keys.h"

#include <X11/keysym.h>

#include "pm/utf8.h"

namespace pm::x11 {

USHORT VirtualKeyFor(KeySym keysym)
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

USHORT ModifiersFor(unsigned state, KeySym keysym, bool keyUp)
{
    USHORT m = 0;
    if (state & ShiftMask)
        m |= KC_SHIFT;
    if (state & ControlMask)
        m |= KC_CTRL;
    if (state & Mod1Mask)
        m |= KC_ALT;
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
    if (keyUp)
        m &= static_cast<USHORT>(~own);
    else
        m |= own;
    return m;
}

int PmButtonFor(unsigned xButton)
{
    switch (xButton) {
    case Button1:
        return 1;
    case Button3:
        return 2;
    case Button2:
        return 3;
    default:
        return 0;
    }
}

std::string PrintableText(std::string_view utf8)
{
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = pm::NextUtf8(utf8, i).value_or(0xFFFD);
        if (pm::IsControlCharacter(cp))
            continue;
        pm::AppendUtf8(out, cp);
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1)
        pm::AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string Utf8ToLatin1(std::string_view utf8)
{
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = pm::NextUtf8(utf8, i).value_or(0xFFFD);
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    }
    return out;
}

std::string KeysymToUtf8(KeySym keysym)
{
    // Latin-1 keysyms are their code points; the others that carry a
    // character have it in the low bits above 0x1000000.
    std::string out;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        pm::AppendUtf8(out, static_cast<char32_t>(keysym));
    else if (keysym >= 0x10000A0 && keysym <= 0x110FFFF)
        pm::AppendUtf8(out, static_cast<char32_t>(keysym - 0x1000000));
    return out;
}

} // namespace pm::x11
