/*
 * Stateless conversions between X's keysyms, modifier bits and button numbers and PM's, and
 * between Latin-1 and UTF-8. The text functions work one code point at a time, and malformed UTF-8
 * becomes U+FFFD instead of stopping them.
 */
#include "x11_keys.h"

#include <X11/keysym.h>

#include "keysyms.h"
#include "pm/utf8.h"

namespace pm::x11 {

USHORT VirtualKeyFor(KeySym keysym) { return VirtualKeyForKeysym(static_cast<std::uint32_t>(keysym)); }

USHORT ModifiersFor(unsigned state, KeySym keysym, bool keyUp)
{
    USHORT m = 0;
    if (state & ShiftMask)
        m |= KC_SHIFT;
    if (state & ControlMask)
        m |= KC_CTRL;
    if (state & Mod1Mask)
        m |= KC_ALT;
    // The mask so far is from before the event; the key's own modifier is settled last.
    return WithOwnModifier(m, static_cast<std::uint32_t>(keysym), keyUp);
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
        // The loop relies on NextUtf8 moving i forward for bad bytes too.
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
    // Where char is signed, 0xE9 would be negative and widen to a huge code point without the
    // cast.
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
        // U+00E9 becomes the single byte 0xE9; U+20AC, and the U+FFFD of a bad sequence, become
        // '?'.
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    }
    return out;
}

std::string KeysymToUtf8(KeySym keysym)
{
    // Latin-1 keysyms are their code points; the others that carry a
    // character have it in the low bits above 0x1000000.
    std::string out;
    // The gap from 0x7F to 0x9F holds control codes and gives no text. Keysym 0x10020AC takes the
    // second branch and gives U+20AC.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        pm::AppendUtf8(out, static_cast<char32_t>(keysym));
    else if (keysym >= 0x10000A0 && keysym <= 0x110FFFF)
        pm::AppendUtf8(out, static_cast<char32_t>(keysym - 0x1000000));
    return out;
}

} // namespace pm::x11
