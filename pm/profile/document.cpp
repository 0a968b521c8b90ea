// One profile file's text, parsed, searched and changed one key at a time,
// touching no file: ProfileDocument and the names it can hold. A file looks
// like this:
//
//   [Clock]
//   POSITION=0000000000000000
//   ; SELECTINFO: %A, %B %d, at %I:%M:%S%p
//   SELECTINFO=2541...0000
//
// A value is its bytes in hexadecimal, two digits a byte (either case is read,
// upper case is written), so every value comes back byte for byte; "KEY=" is
// an empty value. Names are case-sensitive, surrounding blanks are stripped.
// Lines starting with ';' are comments. The "; KEY: text" comment directly
// above an entry belongs to the writer: it shows a text value (printable UTF-8
// up to a NUL, then nothing but NULs) and is replaced or dropped each time the
// key is written; it is never read. Everything else a file holds, comments,
// blank lines and lines that make no sense, is written back as it was and in
// its place. An entry whose hex is broken reads as absent. When a key appears
// twice in an application the first one counts: it is read and it is the one
// replaced; later ones are kept but never read.
#include "profile_document.h"

#include "pm/utf8.h"

#include <utility>

namespace pm {
namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

std::string_view Strip(std::string_view s)
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<std::byte>> DecodeHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::byte> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::byte>(high * 16 + low));
    }
    return bytes;
}

std::string EncodeHex(std::span<const std::byte> bytes)
{
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::byte b : bytes) {
        hex += digits[std::to_integer<unsigned>(b) >> 4];
        hex += digits[std::to_integer<unsigned>(b) & 0xF];
    }
    return hex;
}

// The text a value holds, for its comment: printable characters up to a NUL
// and only NULs after it, so that no integer or blob is shown as text.
std::optional<std::string> ReadableText(std::span<const std::byte> value)
{
    const std::string_view bytes(reinterpret_cast<const char*>(value.data()), value.size());
    const std::size_t end = bytes.find('\0');
    if (end == 0 || end == std::string_view::npos || bytes.find_first_not_of('\0', end) != std::string_view::npos)
        return std::nullopt;
    const std::string_view text = bytes.substr(0, end);
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = NextUtf8(text, i);
        if (!cp || IsControlCharacter(*cp))
            return std::nullopt;
    }
    return std::string(text);
}

std::string CommentPrefix(std::string_view key) { return "; " + std::string(key) + ":"; }

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The name a header line gives, read leniently so that a header mended by
// hand still holds its keys and no second section of the same name is
// started: "[name]" as written, "[name] ; note", or "[name" with its bracket
// lost. Text after the bracket that is no comment makes the header unreadable
// (empty name): it could be part of the name or not.
std::string SectionName(std::string_view body)
{
    body.remove_prefix(1);
    if (body.ends_with(']'))
        return std::string(Strip(body.substr(0, body.size() - 1)));
    const auto close = body.find(']');
    if (close == std::string_view::npos)
        return std::string(Strip(body));
    const auto rest = Strip(body.substr(close + 1));
    if (!rest.empty() && rest.front() != ';')
        return {};
    return std::string(Strip(body.substr(0, close)));
}

} // namespace

ProfileDocument::ProfileDocument(std::string_view text)
{
    if (text.starts_with(byteOrderMark)) {
        byteOrderMark_ = true;
        text.remove_prefix(byteOrderMark.size());
    }
    // A lone '\r' ends a line too (old Mac files); "\r\r\n" is a line
    // ended by '\r' and an empty one ended by "\r\n", so no byte is lost.
    bool firstEnd = true;
    while (!text.empty()) {
        const auto at = text.find_first_of("\r\n");
        std::size_t endLength = 0;
        if (at != std::string_view::npos)
            endLength = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        const auto length = at == std::string_view::npos ? text.size() : at;
        Line line = parse(text.substr(0, length));
        line.end = text.substr(length, endLength);
        if (firstEnd && !line.end.empty()) {
            lineEnd_ = line.end;
            firstEnd = false;
        }
        lines_.push_back(std::move(line));
        text.remove_prefix(length + endLength);
    }
}

ProfileDocument::Line ProfileDocument::parse(std::string_view text) const
{
    Line line { Kind::Other, std::string(text), lineEnd_, {}, {} };
    const auto body = Strip(text);
    if (body.empty()) {
        line.kind = Kind::Blank;
    } else if (body.front() == ';') {
        line.kind = Kind::Comment;
    } else if (body.front() == '[') {
        line.name = SectionName(body);
        // A header that cannot be read still ends the section before it, so
        // that the keys below it cannot be taken for that section's keys.
        line.kind = line.name.empty() ? Kind::BrokenSection : Kind::Section;
    } else if (const auto equals = body.find('='); equals != std::string_view::npos) {
        line.name = Strip(body.substr(0, equals));
        line.value = Strip(body.substr(equals + 1));
        line.kind = line.name.empty() ? Kind::Other : Kind::Entry;
    }
    return line;
}

std::optional<std::size_t> ProfileDocument::findEntry(std::string_view app, std::string_view key) const
{
    bool inApp = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Section || line.kind == Kind::BrokenSection)
            inApp = line.kind == Kind::Section && line.name == app;
        else if (inApp && line.kind == Kind::Entry && line.name == key)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileDocument::findSection(std::string_view app) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && lines_[i].name == app)
            return i;
    }
    return std::nullopt;
}

// Just past the section's last line that is neither blank nor a comment: the
// blank lines and comments before the next header usually belong to it.
std::size_t ProfileDocument::endOfSection(std::size_t header) const
{
    std::size_t end = header + 1;
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        const Kind kind = lines_[i].kind;
        if (kind == Kind::Section || kind == Kind::BrokenSection)
            break;
        if (kind != Kind::Blank && kind != Kind::Comment)
            end = i + 1;
    }
    return end;
}

std::optional<std::vector<std::byte>> ProfileDocument::find(std::string_view app, std::string_view key) const
{
    const auto at = findEntry(app, key);
    if (!at)
        return std::nullopt;
    return DecodeHex(lines_[*at].value);
}

// A lone '\r' before a blank line that ends in '\n' is read back as one
// "\r\n", and the blank line is gone. A line the file never had side by
// side with that one must not make such a pair: where the file's line end
// would, the new line ends in "\r\n".
bool ProfileDocument::joinsNext(const Line& line, const Line& next)
{
    return line.end == "\r" && next.text.empty() && next.end.starts_with('\n');
}

[[gnu::cold]] void ProfileDocument::set(std::string_view app, std::string_view key, std::span<const std::byte> value)
{
    std::vector<Line> entry;
    if (const auto text = ReadableText(value))
        entry.push_back(parse(CommentPrefix(key) + " " + *text));
    entry.push_back(parse(std::string(key) + "=" + EncodeHex(value)));

    // Only the last line can lack a line end; anything put after it needs one.
    auto endLastLineBefore = [&](std::size_t at) {
        if (at == lines_.size() && !lines_.empty() && lines_.back().end.empty())
            lines_.back().end = lineEnd_;
    };
    auto insertAt = [&](std::size_t at) {
        endLastLineBefore(at);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), entry.begin(), entry.end());
        const std::size_t last = at + entry.size() - 1;
        if (last + 1 < lines_.size() && joinsNext(lines_[last], lines_[last + 1]))
            lines_[last].end = "\r\n";
    };
    if (const auto at = findEntry(app, key)) {
        std::size_t first = *at;
        if (first > 0 && lines_[first - 1].kind == Kind::Comment
            && lines_[first - 1].text.starts_with(CommentPrefix(key)))
            --first;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(*at + 1));
        insertAt(first);
    } else if (const auto header = findSection(app)) {
        insertAt(endOfSection(*header));
    } else {
        endLastLineBefore(lines_.size());
        if (!lines_.empty() && lines_.back().kind != Kind::Blank) {
            Line blank = parse("");
            if (joinsNext(lines_.back(), blank))
                blank.end = "\r\n";
            lines_.push_back(std::move(blank));
        }
        std::string section;
        section.reserve(app.size() + 2);
        section += '[';
        section += app;
        section += ']';
        lines_.push_back(parse(section));
        insertAt(lines_.size());
    }
}

std::string ProfileDocument::text() const
{
    std::string text;
    if (byteOrderMark_)
        text += byteOrderMark;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.end;
    }
    return text;
}

std::optional<std::string> ProfileAppName(std::string_view app)
{
    const auto name = Strip(app);
    if (name.empty() || name.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> ProfileKeyName(std::string_view key)
{
    const auto name = Strip(key);
    if (name.empty() || name.find_first_of("\r\n=") != std::string_view::npos || name.front() == ';'
        || name.front() == '[')
        return std::nullopt;
    return std::string(name);
}

} // namespace pm
