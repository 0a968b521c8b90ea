// UTF-8, the encoding the desktop speaks (titles, the clipboard, typed text),
// and the locale's encoding, which the program's own text is in. Every place
// in the layer that reads or writes either one comes here, so a bad byte is
// treated the same way wherever it turns up: it decodes to U+FFFD, or stops a
// run of valid text, and never reads past the end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pm {

// ---- UTF-8
// One code point of UTF-8 at i, moving i past it; nothing for a bad sequence
// (overlong, a surrogate, past Unicode, cut short), and i then moves past its
// first byte only.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& i);
// Decodes UTF-8; bytes that do not decode give U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);
// A byte that only continues a character, never starts one.
inline bool IsUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
// How many bytes at the start of text are whole, valid UTF-8 characters.
std::size_t ValidUtf8Prefix(std::string_view text);
// The text with every byte that does not decode replaced by U+FFFD, so that
// what goes out to the desktop is UTF-8 through and through.
std::string ValidUtf8(std::string_view text);

// A C0 control, DEL or a C1 control: nothing a line of text should show.
bool IsControlCharacter(char32_t cp);

// ---- the locale's encoding
// Whether the locale's text is UTF-8; ASCII (the C locale) counts as UTF-8:
// it is a subset, and text stored by a UTF-8 desktop should still show.
bool LocaleIsUtf8();
// Decodes text in the locale's encoding; bytes that do not decode give U+FFFD.
std::u32string DecodeText(std::string_view text);
// The same into out, whose room is reused.
void DecodeText(std::string_view text, std::u32string& out);
// Text in the locale's encoding as UTF-8; bytes that do not decode become
// U+FFFD.
std::string ToUtf8(std::string_view text);

} // namespace pm
