// One profile file's text on its own, which touches no file: the names a file
// can hold, and its lines, searched and changed one key at a time
// (document.cpp, which also says what a file looks like).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

// A name as the file holds it: surrounding blanks stripped. nullopt when
// nothing is left or when the name could not be read back from its line (a
// line break in either; in a key also '=', or a leading ';' or '[').
std::optional<std::string> ProfileAppName(std::string_view app);
std::optional<std::string> ProfileKeyName(std::string_view key);

// One profile file, line by line: the parser and writer on their own, which
// touch no file. Every line but those set() changes is given back by text()
// byte for byte with its own line end ("\n", "\r\n" or a lone "\r"), and a
// leading UTF-8 byte-order mark is kept, so text() of a document nobody
// changed is the text it was made from. Names passed in are taken as
// ProfileAppName/ProfileKeyName give them.
class ProfileDocument {
public:
    explicit ProfileDocument(std::string_view text);

    // The value of the first entry of key in a section named app; nullopt
    // when there is none or its hex is broken.
    std::optional<std::vector<std::byte>> find(std::string_view app, std::string_view key) const;

    // Makes value the key's whole value: replaces the first entry, or adds
    // one at the end of the first section named app, or adds that section at
    // the end. The generated comment above the entry follows the value. New
    // lines end as the file's first line does, or in "\r\n" where a lone
    // "\r" would join a blank line's "\n" after it: every line of the file
    // but the key's own reads back as it was.
    void set(std::string_view app, std::string_view key, std::span<const std::byte> value);

    std::string text() const;

private:
    enum class Kind { Blank, Comment, Section, BrokenSection, Entry, Other };
    struct Line {
        Kind kind;
        std::string text;  // without its line end
        std::string end;   // its line end as read; empty only on a last line
        std::string name;  // of a section or an entry, stripped
        std::string value; // an entry's hex digits, stripped
    };

    Line parse(std::string_view text) const;
    static bool joinsNext(const Line& line, const Line& next);
    std::optional<std::size_t> findEntry(std::string_view app, std::string_view key) const;
    std::optional<std::size_t> findSection(std::string_view app) const;
    std::size_t endOfSection(std::size_t header) const;

    bool byteOrderMark_ = false;
    std::string lineEnd_ = "\n";
    std::vector<Line> lines_;
};

} // namespace pm
