// The profile's text form at its edges (byte-order marks, line ends, headers
// mended by hand) and what a file must be for the profile to read it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>

#include "pm/profile/profile_document.h"
#include "profile_support.h"

namespace {

using namespace profile_test;
using namespace std::string_literals;
using namespace std::string_view_literals;

// Each text is parsed and written out with no set() in between, so a single normalised line end,
// dropped mark or added last newline fails the comparison.
TEST(ProfileDocumentText, UnchangedDocumentGivesBackItsBytes)
{
    // The sv suffix takes the length from the literal, so the entry with embedded NULs is tested
    // whole; through a plain const char* it would stop after "a".
    const std::string_view texts[] = {
        ""sv,
        "[Zorvik]\nK=01\n"sv,
        "\xEF\xBB\xBF[Zorvik]\r\nK=01\r\n"sv,
        "[Zorvik]\rK=01\r"sv,
        "[Zorvik]\r\r\nK=01\r\r\n\r\n"sv,
        "[Zorvik]\nK=01"sv,
        "\n\r\n\r\r\n\n\r"sv,
        "a\0b\r\n\0\r[\0]\n"sv,
        "\xEF\xBB\xBF"sv,
        "\xEF\xBB\xBF\xEF\xBB\xBF[x]\n"sv,
    };
    for (const auto text : texts) {
        // PrintToString escapes line ends and other control characters, so a failing text can be
        // told from its neighbours in the output.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(pm::ProfileDocument(text).text(), text);
    }
}

// For each file, K is looked up first, then one key is set and the whole text compared, so every
// byte outside the changed line is checked too.
TEST(ProfileDocumentText, OddFilesReadAndWriteInTheirOwnForm)
{
    const Bytes one { 1 };
    struct Case {
        const char* name;
        // This is asked before the set. It is also false where the section is recognised but holds
        // no K, as in the "doubled carriage return" case, whose new key still lands under the
        // existing header.
        bool readsK; // K=02 is found under [Zorvik]
        std::string_view before;
        const char* key; // set to 01
        std::string_view after;
    };
    // Where the last line has no end, one is added before anything follows it: "x" becomes "x\n",
    // then come a blank line, the header and "K=01\n". With no line end to copy, "\n" is used.
    const Case cases[] = {
        { "byte-order mark", true, "\xEF\xBB\xBF[Zorvik]\nK=02\n", "K", "\xEF\xBB\xBF[Zorvik]\nK=01\n" },
        { "old Mac line ends", true, "[Zorvik]\rK=02\r", "NEW", "[Zorvik]\rK=02\rNEW=01\r" },
        { "DOS line ends", true, "[Zorvik]\r\nK=02\r\n", "NEW", "[Zorvik]\r\nK=02\r\nNEW=01\r\n" },
        { "doubled carriage return", false, "[Zorvik]\r\nA=02\r\r\nB=03\r\n", "C", "[Zorvik]\r\nA=02\r\r\nB=03\r\nC=01\r\n" },
        { "no last line end", true, "[Zorvik]\nK=02", "NEW", "[Zorvik]\nK=02\nNEW=01\n" },
        { "no last line end, new section", false, "x", "K", "x\n\n[Zorvik]\nK=01\n" },
        { "header without its bracket", true, "[Zorvik\nK=02\n", "NEW", "[Zorvik\nK=02\nNEW=01\n" },
        { "header with a note", true, "[Zorvik] ; mine\nK=02\n", "K", "[Zorvik] ; mine\nK=01\n" },
        { "header with blanks", true, " [ Zorvik ] \nK=02\n", "K", " [ Zorvik ] \nK=01\n" },
        // text after the bracket could belong to the name: no section of ours
        { "header with trailing text", false, "[Zorvik]x\nK=02\n", "K", "[Zorvik]x\nK=02\n\n[Zorvik]\nK=01\n" },
        { "empty header", false, "[]\nK=02\n", "K", "[]\nK=02\n\n[Zorvik]\nK=01\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pm::ProfileDocument document(c.before);
        EXPECT_EQ(document.find("Zorvik", "K").has_value(), c.readsK);
        document.set("Zorvik", c.key, asBytes(one));
        EXPECT_EQ(document.text(), c.after);
        // A fresh parse of the written text must agree with the document that was changed in
        // memory.
        EXPECT_EQ(pm::ProfileDocument(document.text()).find("Zorvik", c.key), document.find("Zorvik", c.key));
    }
}

// The lines of a text as the profile reads them: "\r\n", a lone "\r" and a
// lone "\n" each end one.
std::vector<std::string> profileLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto at = text.find_first_of("\r\n");
        // A last line without an end still counts as a line, while a text that finishes with a
        // line end yields no empty line after it.
        if (at == std::string_view::npos) {
            lines.emplace_back(text);
            break;
        }
        lines.emplace_back(text.substr(0, at));
        // "\r\n" has to be tried before a lone "\r": "a\r\r\nb" gives "a", "" and "b", the first
        // "\r" ending one line and the pair the next.
        text.remove_prefix(at + (text.substr(at, 2) == "\r\n" ? 2 : 1));
    }
    return lines;
}

// A new line ends as the file's first line does; a lone "\r" put before a
// blank line that ends in "\n" would make the two one line end, and the
// blank line would be gone from the file as read again.
TEST(ProfileDocumentText, ASaveKeepsTheBlankLinesWhateverTheLinesEnd)
{
    const Bytes one { 1 };
    {
        // The first line ends in "\r" but the blank line in "\n", the mix in which copying the
        // first line's end would lose the blank line. "A=1" must also stay as written, not become
        // "A=01".
        pm::ProfileDocument document("[Zorvik]\rA=1\n\n[]\n");
        document.set("Zorvik", "POSITION", asBytes(one));
        EXPECT_EQ(profileLines(document.text()),
                  (std::vector<std::string> { "[Zorvik]", "A=1", "POSITION=01", "", "[]" }));
    }
    struct Case {
        const char* name;
        const char* app;
        const char* key;
        std::vector<std::string> after; // of "[Zorvik]", "A=02", "", "[]"
    };
    const Case cases[] = {
        { "a key added", "Zorvik", "NEW", { "[Zorvik]", "A=02", "NEW=01", "", "[]" } },
        { "a key replaced", "Zorvik", "A", { "[Zorvik]", "A=01", "", "[]" } },
        { "a section added", "Other", "K", { "[Zorvik]", "A=02", "", "[]", "", "[Other]", "K=01" } },
    };
    // Three ends in three places make 27 texts; three of them are skipped below, leaving 24 with
    // three changes each.
    for (const char* header : { "\r", "\n", "\r\n" }) {
        for (const char* entry : { "\r", "\n", "\r\n" }) {
            for (const char* blank : { "\r", "\n", "\r\n" }) {
                // "\r" followed by "\n" reads as one line end. A blank of "\r\n" is kept, since
                // "\r\r\n" is still two ends. The sv literal makes this a comparison of
                // characters, not of pointers.
                if (entry == "\r"sv && blank[0] == '\n')
                    continue; // no blank line there as the file is read
                for (const auto& c : cases) {
                    const std::string text = "[Zorvik]"s + header + "A=02" + entry + blank + "[]" + entry;
                    SCOPED_TRACE(testing::PrintToString(text) + " " + c.name);
                    pm::ProfileDocument document(text);
                    document.set(c.app, c.key, asBytes(one));
                    const std::string changed = document.text();
                    EXPECT_EQ(profileLines(changed), c.after) << testing::PrintToString(changed);
                    // The changed text must itself be stable: read again and written unchanged, it
                    // gives the same bytes.
                    EXPECT_EQ(pm::ProfileDocument(changed).text(), changed);
                }
            }
        }
    }
}

// A name holding "]" could be cut short when its header is read: "a] ;b" looks like section "a"
// followed by a note. The second set must find the section made by the first, or a second header
// appears.
TEST(ProfileDocumentText, AppNamesWithBracketsRoundTrip)
{
    const Bytes one { 1 };
    for (const char* app : { "a]b", "[x]", "a] ;b" }) {
        SCOPED_TRACE(app);
        pm::ProfileDocument document("");
        document.set(app, "K", asBytes(one));
        document.set(app, "L", asBytes(one));
        const std::string text = document.text();
        EXPECT_EQ(countStartingWith(text, "["), 1) << text;
        EXPECT_TRUE(pm::ProfileDocument(text).find(app, "L")) << text;
    }
}

// ------------------------------------------------------------- the files

// A file of exactly size bytes that holds K=01 in [Zorvik].
std::string profileOfSize(std::size_t size)
{
    std::string text = "[Zorvik]\nK=01\n;";
    // The 15 characters so far, this padding and the final newline add up to size. It must be at
    // least 16, or the unsigned subtraction wraps round.
    text.append(size - text.size() - 1, 'x');
    text += '\n';
    return text;
}

TEST_F(ProfileTest, FileOverOneMebibyteIsUnreadableAndKept)
{
    // The limit is inclusive: 1048576 bytes are still read, one more is not.
    constexpr std::size_t limit = 1 << 20;
    writeFile(systemIni_, profileOfSize(limit));
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), Bytes { 1 });

    const std::string tooLarge = profileOfSize(limit + 1);
    writeFile(systemIni_, tooLarge);
    EXPECT_FALSE(query(HINI_SYSTEMPROFILE, "Zorvik", "K"));
    // The write has to fail as well. Had it started from an empty profile, the file would be left
    // with OTHER alone, which the byte comparison below rules out.
    EXPECT_FALSE(write(HINI_SYSTEMPROFILE, "Zorvik", "OTHER", { 2 }));
    EXPECT_EQ(readFile(systemIni_), tooLarge);
}

TEST_F(ProfileTest, StaleTemporaryFilesOfOursAreRemovedByTheNextWrite)
{
    // Two forms count as ours: a leading dot with two numbers at the end, or no dot with six
    // letters or digits.
    const char* ours[] = { ".system.ini.tmp.99999.3", ".system.ini.tmp.1.0", "system.ini.tmp.AbC123" };
    // Each name misses by one detail: four or seven characters instead of six, a letter for a
    // number, one number instead of two, or another profile's name.
    const char* others[] = { "system.ini.tmp.keep", ".system.ini.tmp.1.x", ".user.ini.tmp.5.5", "notes.txt",
                             "system.ini.tmp.AbC1234", ".system.ini.tmp.5" };
    for (const char* name : ours)
        writeFile(dir_ / name, "half a file");
    for (const char* name : others)
        writeFile(dir_ / name, "someone's");
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 1 }));
    for (const char* name : ours)
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const char* name : others)
        EXPECT_EQ(readFile(dir_ / name), "someone's") << name;
}

// Counts the opens of one file for reading.
struct ReadCounter {
    static inline std::string path;
    static inline int opens = 0;
    static int open(const char* name, int flags, mode_t mode)
    {
        // O_RDONLY is zero on Linux, so it cannot be tested as a bit; the access mode is masked
        // out and compared, which also ignores extra flags.
        if (name == path && (flags & O_ACCMODE) == O_RDONLY)
            ++opens;
        return ::open(name, flags, mode);
    }
};

TEST_F(ProfileTest, FileIsReadOnceForAStartAndNotAgainForItsSaves)
{
    writeFile(systemIni_, "[Zorvik]\nA=01\nB=02\nC=03\nD=04\nE=05\n");
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(systemIni_, anHourAgo);
    ReadCounter::path = systemIni_.string();
    ReadCounter::opens = 0;
    pm::ProfileFiles().open = ReadCounter::open;

    const char* keys[] = { "A", "B", "C", "D", "E" };
    for (unsigned char i = 0; i < 5; ++i)
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", keys[i]), Bytes { static_cast<unsigned char>(i + 1) });
    EXPECT_EQ(ReadCounter::opens, 1);
    for (unsigned char i = 0; i < 5; ++i)
        ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", keys[i], { static_cast<unsigned char>(i + 10) }));
    // Each save changes the file's contents, yet none may be taken for someone else's change and
    // cause another read.
    EXPECT_EQ(ReadCounter::opens, 1);
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "E"), Bytes { 14 });
    EXPECT_EQ(ReadCounter::opens, 1);
}

TEST_F(ProfileTest, ChangesMadeByOthersAreSeen)
{
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the file and its old
        // time come in as arguments.
        void (*change)(const fs::path& file, fs::file_time_type time);
        Bytes expected; // K afterwards
    };
    // Each case leaves a different trace: a new time with the same 14 bytes, a size of 16 instead
    // of 14 with the old time, or another file with both size and time unchanged.
    const Case cases[] = {
        { "edited in place, same size, new time",
          [](const fs::path& file, fs::file_time_type) { writeFile(file, "[Zorvik]\nK=02\n"); },
          { 2 } },
        { "edited in place, old time put back",
          [](const fs::path& file, fs::file_time_type time) {
              writeFile(file, "[Zorvik]\nK=0002\n");
              fs::last_write_time(file, time);
          },
          { 0, 2 } },
        { "replaced, same size, old time",
          [](const fs::path& file, fs::file_time_type time) {
              const fs::path other = file.string() + ".new";
              writeFile(other, "[Zorvik]\nK=02\n");
              // The time is set before the rename, which carries it along, so the file never
              // appears under the profile's name with a new time.
              fs::last_write_time(other, time);
              fs::rename(other, file);
          },
          { 2 } },
    };
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(systemIni_, "[Zorvik]\nK=01\n");
        fs::last_write_time(systemIni_, anHourAgo);
        // This query makes the profile read the old text first; without it the change would be
        // found by a first read and prove nothing.
        ASSERT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), Bytes { 1 });
        c.change(systemIni_, anHourAgo);
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), c.expected);
        // The save must build on the changed text. If it wrote from what was read earlier, K would
        // return to 01, which the next query would show.
        ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "L", { 3 }));
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), c.expected);
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "L"), Bytes { 3 });
    }
}

} // namespace
