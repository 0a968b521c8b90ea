// The one UTF-8 decoder and encoder of the layer, and the locale's text on
// top of them.
#include "pm/utf8.h"

#include <cstring>
#include <cwchar>
#include <langinfo.h>

namespace pm {

// Decides whether text goes to the UTF-8 decoder or to the C library's. A null codeset counts as
// UTF-8, and so does ANSI_X3.4-1968, glibc's name for the ASCII of the plain C locale, so UTF-8
// text still decodes there.
[[gnu::hot]] bool LocaleIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset)
        return true;
    return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0
        || std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

// Needs i < s.size(), as s[i] is read unchecked. Success moves i past the whole sequence, failure
// by one byte only, so a caller's loop keeps advancing and can pick up again at the next lead
// byte.
[[gnu::hot]] std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte matches no case and gives 0.
    const int len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return std::nullopt;
    }
    char32_t cp = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int k = 1; k < len; ++k) {
        const char c = s[i + static_cast<std::size_t>(k)];
        if (!IsUtf8Continuation(c)) {
            ++i;
            return std::nullopt;
        }
        // For the bytes E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (static_cast<unsigned char>(c) & 0x3F);
    }
    // Indexed by length: the smallest code point that needs so many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused as overlong.
    static constexpr char32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

std::u32string DecodeUtf8(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size())
        out += NextUtf8(s, i).value_or(U'\uFFFD');
    return out;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t ValidUtf8Prefix(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        // Decodes with a copy of the position, so that i stays at the start of a bad sequence.
        if (!NextUtf8(text, next))
            break;
        i = next;
    }
    return i;
}

std::string ValidUtf8(std::string_view text)
{
    // Nearly all text is valid already: copy it whole when it is.
    std::size_t i = ValidUtf8Prefix(text);
    std::string out(text.substr(0, i));
    if (i == text.size())
        return out;
    // U+FFFD takes three bytes where a bad byte took one, so the extra two cover one replacement
    // without growing.
    out.reserve(text.size() + 2);
    while (i < text.size())
        AppendUtf8(out, NextUtf8(text, i).value_or(U'\uFFFD'));
    return out;
}

bool IsControlCharacter(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

std::u32string DecodeText(std::string_view text)
{
    std::u32string out;
    DecodeText(text, out);
    return out;
}

[[gnu::hot]] void DecodeText(std::string_view text, std::u32string& out)
{
    out.clear();
    if (LocaleIsUtf8()) {
        // No more characters than bytes; most of them are ASCII.
        out.resize(text.size());
        std::size_t n = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80) {
                out[n++] = byte;
                ++i;
            } else {
                out[n++] = NextUtf8(text, i).value_or(U'\uFFFD');
            }
        }
        // A sequence of several bytes fills one slot, so the unused tail is cut off.
        out.resize(n);
        return;
    }
    std::mbstate_t state {};
    size_t i = 0;
    while (i < text.size()) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        // An invalid sequence, a cut-off one and a NUL (n of 0) each use up one byte and give
        // U+FFFD. The state is reset so that a failed call cannot spoil the next; adding an n of 0
        // would leave i in place forever.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
            out += U'\uFFFD';
            state = {};
            ++i;
            continue;
        }
        out += static_cast<char32_t>(wc);
        i += n;
    }
}

std::string ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : DecodeText(text))
        AppendUtf8(out, cp);
    return out;
}

} // namespace pm
