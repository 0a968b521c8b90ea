// The profile calls against real files in a fresh folder per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pm/profile/profile.h"
#include "pm/profile/profile_document.h"
#include "pm/pm.h"
#include "profile_support.h"

namespace {

using namespace profile_test;

// ------------------------------------------------------------- values

TEST_F(ProfileTest, ValuesRoundTripByteForByte)
{
    // Holds each byte value once, among them zero, newline, '=' and ';', which would break a line
    // if they were stored raw.
    Bytes everyByte(256);
    for (int i = 0; i < 256; ++i)
        everyByte[i] = static_cast<unsigned char>(i);
    struct Case {
        const char* key;
        Bytes value;
        // Compared as the start of a line, so a prefix is enough: 2541 is the hex of "%A", the
        // first two bytes of the format.
        std::string line; // the entry's line in the file
    };
    std::string allHex;
    for (int i = 0; i < 256; ++i) {
        static constexpr char digits[] = "0123456789ABCDEF";
        // The high digit comes first, in capitals: 171 gives 10 and 11, so "AB".
        allHex += digits[i / 16];
        allHex += digits[i % 16];
    }
    const Case cases[] = {
        { "EVERYBYTE", everyByte, "EVERYBYTE=" + allHex },
        { "POSITION", Bytes(8, 0), "POSITION=0000000000000000" },
        { "FOREGROUND", { 0xFF, 0xFF, 0xFF, 0xFF }, "FOREGROUND=FFFFFFFF" },
        { "EMPTY", {}, "EMPTY=" },
        { "SELECTINFO", selectInfo("%A, %B %d, at %I:%M:%S%p"), "SELECTINFO=2541" },
    };
    // All values are written before the first is read back, so a later write that damaged an
    // earlier entry would be noticed.
    for (const auto& c : cases)
        ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", c.key, c.value)) << c.key;
    const auto lines = linesOf(readFile(systemIni_));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", c.key), c.value);
        // This checks the spelling in the file; "EMPTY=" would also match a longer line, and it is
        // the query above that proves the value is empty.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(c.line); }));
    }
}

TEST_F(ProfileTest, AbsentValueLeavesBufferAndLengthAlone)
{
    // The one valid entry. Each case below differs from it in the handle, the application or the
    // key, and in nothing else.
    writeFile(systemIni_, "[Zorvik]\nPOSITION=0102\n");
    struct Case {
        HINI hini;
        const char* app;
        const char* key;
    };
    const Case cases[] = {
        { HINI_SYSTEMPROFILE, "Zorvik", "SIZE" },     // no such key
        { HINI_SYSTEMPROFILE, "Other", "POSITION" },  // no such application
        { HINI_SYSTEMPROFILE, "zorvik", "POSITION" }, // names are case-sensitive
        { HINI_SYSTEMPROFILE, "Zorvik", "position" },
        { HINI_USERPROFILE, "Zorvik", "POSITION" },   // no user profile yet
        { HINI_PROFILE, "Zorvik", "POSITION" },       // handles we do not serve
        { 12345, "Zorvik", "POSITION" },
        { HINI_SYSTEMPROFILE, "Zorvik", "" },         // names that no file holds
        { HINI_SYSTEMPROFILE, "Zorvik", "POSITION=0102" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.app) + "/" + c.key);
        // Filled with 0xAA so that a stray zero or a partial copy would be seen. The length must
        // also stay 16, so a caller can load its defaults into the buffer first and keep them when
        // the value is absent.
        Bytes buffer(16, 0xAA);
        ULONG length = 16;
        EXPECT_FALSE(PrfQueryProfileData(c.hini, c.app, c.key, buffer.data(), &length));
        EXPECT_EQ(length, 16u);
        EXPECT_EQ(buffer, Bytes(16, 0xAA));
    }
}

TEST_F(ProfileTest, QueryCopiesAtMostTheGivenLength)
{
    const Bytes value { 1, 2, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "POSITION", value));
    // No room, too little, exactly enough and too much. A cut value still counts as success: with
    // room for 3, the call returns TRUE, the length becomes 3 and the bytes are 1, 2, 3.
    for (ULONG capacity : { 0u, 3u, 8u, 100u }) {
        SCOPED_TRACE(capacity);
        Bytes buffer(100, 0xAA);
        ULONG length = capacity;
        EXPECT_TRUE(PrfQueryProfileData(HINI_SYSTEMPROFILE, "Zorvik", "POSITION", buffer.data(), &length));
        const ULONG copied = std::min<ULONG>(capacity, 8);
        EXPECT_EQ(length, copied);
        EXPECT_TRUE(std::equal(value.begin(), value.begin() + copied, buffer.begin()));
        // Bytes behind the copied part keep their 0xAA, so the rest of the buffer is not padded.
        EXPECT_TRUE(std::all_of(buffer.begin() + copied, buffer.end(), [](unsigned char b) { return b == 0xAA; }));
    }
}

TEST_F(ProfileTest, WriteReplacesTheWholeValue)
{
    // The sizes shrink and grow in turn, so the tail of a longer old value would show up behind a
    // shorter new one. The bytes start at the size itself, so size 3 holds 3, 4, 5 and no round
    // repeats the value before it.
    for (std::size_t size : { 10u, 3u, 0u, 20u, 1u }) {
        SCOPED_TRACE(size);
        Bytes value(size);
        for (std::size_t i = 0; i < size; ++i)
            value[i] = static_cast<unsigned char>(size + i);
        ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", value));
        EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), value);
        // The entry is rewritten where it stands; a second line for the key would make this 2.
        EXPECT_EQ(countStartingWith(readFile(systemIni_), "K="), 1);
    }
}

TEST_F(ProfileTest, BadArgumentsFailAndTouchNothing)
{
    const Bytes value { 1 };
    ULONG length = 1;
    unsigned char buffer[1] {};
    EXPECT_FALSE(PrfQueryProfileData(HINI_SYSTEMPROFILE, nullptr, "K", buffer, &length));
    EXPECT_FALSE(PrfQueryProfileData(HINI_SYSTEMPROFILE, "A", nullptr, buffer, &length));
    EXPECT_FALSE(PrfQueryProfileData(HINI_SYSTEMPROFILE, "A", "K", buffer, nullptr));
    EXPECT_FALSE(PrfWriteProfileData(HINI_SYSTEMPROFILE, nullptr, "K", value.data(), 1));
    EXPECT_FALSE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "A", nullptr, value.data(), 1));
    // Null data fails because the length says there is a byte to read; an empty value with length
    // 0 is a valid write.
    EXPECT_FALSE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "A", "K", nullptr, 1));
    struct Case {
        HINI hini;
        const char* app;
        const char* key;
    };
    // Besides handles that are not served, these names could not be read back from the file. "K=V"
    // would come back as the key K, ";K" as a comment, "[K" as the start of a section, and a
    // newline would split the line. A name of blanks is empty once stripped.
    const Case cases[] = {
        { HINI_PROFILE, "A", "K" }, { 7, "A", "K" }, { HINI_SYSTEMPROFILE, "", "K" },
        { HINI_SYSTEMPROFILE, " \t", "K" }, { HINI_SYSTEMPROFILE, "A", "" }, { HINI_SYSTEMPROFILE, "A", "K=V" },
        { HINI_SYSTEMPROFILE, "A", ";K" }, { HINI_SYSTEMPROFILE, "A", "[K" }, { HINI_SYSTEMPROFILE, "A", "K\nL" },
        { HINI_SYSTEMPROFILE, "A\nB", "K" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.app) + "/" + c.key);
        EXPECT_FALSE(write(c.hini, c.app, c.key, value));
    }
    // Not even a lock file may appear, so the arguments have to be checked before the folder is
    // touched.
    EXPECT_TRUE(namesIn(dir_).empty());
}

TEST_F(ProfileTest, NamesAreStrippedOfSurroundingBlanks)
{
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, " Zorvik\t", "  KEY ", { 7 }));
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "KEY"), Bytes { 7 });
    const auto lines = linesOf(readFile(systemIni_));
    // The stripped names are what is stored, so other programs see no blanks in the file either.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Zorvik]"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "KEY=07"), lines.end());
}

// ----------------------------------------------------------- the file

TEST_F(ProfileTest, RewritesKeepEveryOtherLineInPlace)
{
    // Mixes what people leave in such files: comments with and without indent, a line without
    // meaning, blanks around '=' and an empty line.
    const std::string before = "; my own notes\n"
                               "[Other]\n"
                               "ALPHA=01\n"
                               "  ; indented comment\n"
                               "this line means nothing\n"
                               "[Zorvik]\n"
                               "BETA = 0203\n"
                               "; about gamma\n"
                               "GAMMA=04\n"
                               "\n"
                               "; about the last section\n"
                               "[Last]\n"
                               "OMEGA=05\n";
    writeFile(systemIni_, before);
    // The four writes cover a value replaced in the middle, a new key in an existing section, a
    // new section, and a value replaced in the first section after the others have moved lines
    // around.
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "BETA", { 9 }));
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "NEW", { 10 }));
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Fresh", "KEY", { 11 }));
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Other", "ALPHA", { 12 }));

    auto kept = linesOf(before);
    // The two rewritten lines are the only ones allowed to change. The added NEW and KEY lines
    // need no mention, since keepsInOrder passes over extra lines.
    std::erase_if(kept, [](const std::string& l) { return l == "BETA = 0203" || l == "ALPHA=01"; });
    const auto after = linesOf(readFile(systemIni_));
    EXPECT_TRUE(keepsInOrder(kept, after)) << readFile(systemIni_);

    // the new key lands in its own section, before the next one's comment
    const auto at = [&](const std::string& line) { return std::find(after.begin(), after.end(), line) - after.begin(); };
    // A line that is missing gets the position after.size(), so if NEW=0A were not there, the
    // check that follows would fail.
    EXPECT_LT(at("GAMMA=04"), at("NEW=0A"));
    EXPECT_LT(at("NEW=0A"), at("; about the last section"));
    // A section that did not exist goes to the end of the file; 11 is written as 0B.
    EXPECT_EQ(after.back(), "KEY=0B");

    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "BETA"), Bytes { 9 });
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "GAMMA"), Bytes { 4 });
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Other", "ALPHA"), Bytes { 12 });
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Last", "OMEGA"), Bytes { 5 });
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Fresh", "KEY"), Bytes { 11 });
}

TEST_F(ProfileTest, NewFileStartsWithOneHeaderAndTextGetsOneComment)
{
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "SELECTINFO", selectInfo("%A, %B %d, at %I:%M:%S%p")));
    auto lines = linesOf(readFile(systemIni_));
    ASSERT_FALSE(lines.empty());
    // The file did not exist before this write, so its first line is the header comment.
    EXPECT_TRUE(lines.front().starts_with("; "));
    const auto entry = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("SELECTINFO="); });
    // Guards the step back to the line before the entry.
    ASSERT_NE(entry, lines.begin());
    EXPECT_EQ(*(entry - 1), "; SELECTINFO: %A, %B %d, at %I:%M:%S%p");
    const std::string header = lines.front();

    // SELECTINFO is written 31 times in all, with another key in between. A comment or header
    // added by each write instead of replaced would pile up and be counted below.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "SELECTINFO", selectInfo("%H:%M #" + std::to_string(i))));
        ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "POSITION", Bytes(8, static_cast<unsigned char>(i))));
    }
    std::string text = readFile(systemIni_);
    EXPECT_EQ(countStartingWith(text, "; SELECTINFO:"), 1) << text;
    EXPECT_EQ(countStartingWith(text, header), 1) << text;
    // The last round has i = 29, and its comment must stand directly above the entry, not merely
    // somewhere in the file.
    EXPECT_NE(text.find("; SELECTINFO: %H:%M #29\nSELECTINFO="), std::string::npos) << text;

    // a value that is no longer text loses its comment
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "SELECTINFO", { 1, 2, 3 }));
    text = readFile(systemIni_);
    // The old comment has to go with the old value, or it would describe text that is no longer
    // stored.
    EXPECT_EQ(countStartingWith(text, "; SELECTINFO:"), 0) << text;
}

TEST(ProfileDocumentTest, OnlyTextValuesGetAComment)
{
    struct Case {
        // A view with the sv suffix keeps embedded zeros: "abc\0"sv has 4 bytes, while a plain C
        // string would end at 3.
        std::string_view value;
        const char* comment; // nullptr: none
    };
    using namespace std::string_view_literals;
    // A comment needs at least one character of valid UTF-8 without control characters, then a
    // zero, then nothing but zeros to the end. The second case shows that padding of several zeros
    // is fine; the ones that expect nullptr each break a part of this.
    const Case cases[] = {
        { "abc\0"sv, "; K: abc" },
        { "caf\xC3\xA9\0\0\0"sv, "; K: caf\xC3\xA9" },
        { "abc"sv, nullptr },              // no terminator
        { "\0abc"sv, nullptr },            // nothing before the terminator
        { "\0\0\0\0"sv, nullptr },
        { "ab\0c"sv, nullptr },            // bytes after the terminator
        { "a\tb\0"sv, nullptr },           // control character
        { "a\x7F\0"sv, nullptr },
        { "\xFF\xFF\xFF\xFF"sv, nullptr }, // not UTF-8
        { "\xC3\0"sv, nullptr },           // cut-off sequence
        { "\xC0\xAF\0"sv, nullptr },       // overlong
        { "\xED\xA0\x80\0"sv, nullptr },   // surrogate
        { "\xC2\x85\0"sv, nullptr },       // C1 control
        { ""sv, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.value)));
        // Works on text in memory, so no file, lock or environment is involved.
        pm::ProfileDocument document("");
        document.set("A", "K", asBytes(bytesOf(c.value)));
        const auto lines = linesOf(document.text());
        ASSERT_FALSE(lines.empty());
        if (c.comment) {
            ASSERT_GE(lines.size(), 2u);
            // The entry is the last line of the document, which puts its comment second from the
            // end.
            EXPECT_EQ(lines[lines.size() - 2], c.comment);
        } else {
            // No ';' line at all, though the document began empty: the header of a new file is not
            // added by set or text.
            EXPECT_EQ(countStartingWith(document.text(), ";"), 0);
        }
        const auto found = document.find("A", "K");
        ASSERT_TRUE(found);
        // The value must come back unchanged whether or not it got a comment.
        EXPECT_TRUE(std::ranges::equal(*found, asBytes(bytesOf(c.value))));
    }
}

TEST_F(ProfileTest, BrokenLinesReadAsAbsentAndSurviveRewrites)
{
    using namespace std::string_literals;
    // two long lines, together just under the size limit
    const std::string huge(500'000, 'x');
    // The s suffix makes these literals std::string with their embedded zeros kept; without it the
    // text would end at the first zero.
    const std::string before = "[Zorvik]\n"
                               "GOOD1=0a0B\n"
                               "BADHEX=0G\n"
                               "ODD=123\n"
                               "NOEQUALS\n"
                               "=00\n"
                               "NUL\0KEY=01\n"s
                               "\0\0 bytes\0\n"s
                               + huge + "\n" + "HUGE=" + huge + "\n"
                               + "GOOD2 = ff \r\n"
                                 "[broken section\n"
                                 "HIDDEN=01\n"
                                 "[Zorvik]\n"
                                 "GOOD1=02\n"
                                 "LAST=7f";
    writeFile(systemIni_, before);

    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "GOOD1"), (Bytes { 0x0A, 0x0B })); // the first one counts
    // Blanks around the '=' and the value, and the carriage return, are not part of the value, and
    // small hex digits are read too.
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "GOOD2"), Bytes { 0xFF });
    // This entry stands in the second [Zorvik] section and has no newline behind it, so a repeated
    // section is searched as well and the last line counts even when it is not ended.
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "LAST"), Bytes { 0x7F });
    // BADHEX holds a G, ODD has three digits, NOEQUALS has no '=', and the key that starts with
    // NUL goes on behind its zero byte. HUGE is made of x, which is no hex digit. HIDDEN stands
    // below a section line without its closing bracket, so it does not belong to Zorvik.
    for (const char* key : { "BADHEX", "ODD", "NOEQUALS", "NUL", "HUGE", "HIDDEN" }) {
        SCOPED_TRACE(key);
        Bytes buffer(4, 0xAA);
        ULONG length = 4;
        EXPECT_FALSE(PrfQueryProfileData(HINI_SYSTEMPROFILE, "Zorvik", key, buffer.data(), &length));
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(buffer, Bytes(4, 0xAA));
    }

    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "NEW", { 1 }));
    // Broken lines are carried along unread, even those with zero bytes. linesOf drops a carriage
    // return on both sides, so this says nothing about line endings.
    EXPECT_TRUE(keepsInOrder(linesOf(before), linesOf(readFile(systemIni_))));
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "NEW"), Bytes { 1 });

    // writing a broken key mends its line and the duplicate stays behind it
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "BADHEX", { 2 }));
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "GOOD1", { 3 }));
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "BADHEX"), Bytes { 2 });
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "GOOD1"), Bytes { 3 });
    const std::string after = readFile(systemIni_);
    EXPECT_EQ(countStartingWith(after, "BADHEX="), 1);
    // The first GOOD1 line now holds 03 and the later one still holds 02. Since the first counts
    // when reading, changing only that one is enough.
    EXPECT_EQ(countStartingWith(after, "GOOD1="), 2);
    EXPECT_NE(after.find("GOOD1=02\n"), std::string::npos);
}

TEST_F(ProfileTest, FileThatCannotBeReadIsNeverReplaced)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table may not capture anything.
        void (*make)(const fs::path&);
        bool needsPermissions; // root reads what chmod forbids
    };
    // Nobody writes to the fifo, so opening it for reading in the ordinary blocking way would hang
    // the test instead of failing it.
    const Case cases[] = {
        { "directory", [](const fs::path& p) { fs::create_directory(p); writeFile(p / "inside", "kept"); }, false },
        { "fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, false },
        { "no permission", [](const fs::path& p) { writeFile(p, "[Zorvik]\nK=01\n"); fs::permissions(p, fs::perms::none); },
          true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && geteuid() == 0)
            continue;
        const fs::path path = dir_ / c.name / "system.ini";
        // Each case has a folder to itself, so the listing below shows exactly what this write
        // left there.
        fs::create_directory(path.parent_path());
        c.make(path);
        // Taken without following links, and compared after the calls: a regular file put in the
        // place of the directory or the fifo would change the type.
        const auto type = fs::symlink_status(path).type();
        setenv("SYSTEM_INI", path.c_str(), 1);

        EXPECT_FALSE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 }));
        EXPECT_FALSE(query(HINI_SYSTEMPROFILE, "Zorvik", "K"));
        EXPECT_EQ(fs::symlink_status(path).type(), type);
        // The lock file is made before the old file is found unreadable and stays behind; a
        // half-made new file must not.
        EXPECT_EQ(namesIn(path.parent_path()), (std::vector<std::string> { "system.ini", "system.ini.lock" }));
        if (type == fs::file_type::directory) {
            EXPECT_EQ(readFile(path / "inside"), "kept");
        }
        if (type == fs::file_type::regular) {
            // The file still has no permissions at all, so the owner needs read permission before
            // the test can look at its text.
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(readFile(path), "[Zorvik]\nK=01\n");
        }
    }
}

TEST_F(ProfileTest, MissingFoldersAreCreatedPrivate)
{
    // Under 022 a folder made with the usual mode would be 0755 and a file 0644, so the private
    // modes checked below must have been asked for.
    const mode_t oldMask = umask(022);
    const fs::path path = dir_ / "a" / "b" / "c" / "system.ini";
    setenv("SYSTEM_INI", path.c_str(), 1);
    EXPECT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 1 }));
    // Put back before the checks. The write above uses EXPECT, which does not leave the test, so
    // this line is reached even when it fails.
    umask(oldMask);
    // Each new level has to be private, not just the innermost one.
    for (const fs::path& folder : { dir_ / "a", dir_ / "a" / "b", dir_ / "a" / "b" / "c" })
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(namesIn(path.parent_path()), (std::vector<std::string> { "system.ini", "system.ini.lock" }));
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), Bytes { 1 });
}

TEST_F(ProfileTest, FailedWriteLeavesTheOldFileWhole)
{
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 1 }));
    const std::string old = readFile(systemIni_);

    // a full disk: the file size limit makes the new file's write fail
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the system call fail with an
        // error, which the write can then report.
        signal(SIGXFSZ, SIG_IGN);
        // 1000 bytes become 2000 hex digits, far more than the 16 bytes allowed beyond the old
        // size, so the new file cannot be completed.
        const rlimit limit { static_cast<rlim_t>(old.size() + 16), static_cast<rlim_t>(old.size() + 16) };
        setrlimit(RLIMIT_FSIZE, &limit);
        // Leaves at once: a child that went on would run the rest of the test and TearDown, which
        // removes the folder the parent still needs. Exit code 0 means that the write returned
        // FALSE.
        _exit(write(HINI_SYSTEMPROFILE, "Zorvik", "K", Bytes(1000, 0x55)) == FALSE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not report the failure";
    EXPECT_EQ(readFile(systemIni_), old);
    // The partly written new file must be cleaned up after the failure; the lock file may stay.
    EXPECT_EQ(namesIn(dir_), (std::vector<std::string> { "system.ini", "system.ini.lock" }));

    // a folder that cannot be made: its parent is a file
    writeFile(dir_ / "plain", "not a folder");
    setenv("SYSTEM_INI", (dir_ / "plain" / "sub" / "system.ini").c_str(), 1);
    EXPECT_FALSE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 2 }));
    EXPECT_EQ(readFile(dir_ / "plain"), "not a folder");

    // a read-only folder (root writes there regardless)
    if (geteuid() != 0) {
        setenv("SYSTEM_INI", systemIni_.c_str(), 1);
        // Without write permission on the folder no new name can be made in it, so the new file
        // has nowhere to go although system.ini itself could be written.
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 3 }));
        fs::permissions(dir_, fs::perms::owner_all);
        EXPECT_EQ(readFile(systemIni_), old);
        // The file "plain" comes from the step before, and the lock from the first write of this
        // test.
        EXPECT_EQ(namesIn(dir_), (std::vector<std::string> { "plain", "system.ini", "system.ini.lock" }));
    }
}

// ------------------------------------------------------------ locations

TEST_F(ProfileTest, SystemAndUserProfilesAreSeparateFiles)
{
    // Both files get the same application and key, so a mix-up of the two would show as a wrong
    // value and not merely as a missing one.
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Zorvik", "K", { 1 }));
    ASSERT_TRUE(write(HINI_USERPROFILE, "Zorvik", "K", { 2 }));
    ASSERT_TRUE(write(HINI_USERPROFILE, "Zorvik", "ONLYUSER", { 3 }));
    EXPECT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", "K"), Bytes { 1 });
    EXPECT_EQ(query(HINI_USERPROFILE, "Zorvik", "K"), Bytes { 2 });
    // A key that only the user profile holds is absent from the system profile: there is no
    // fallback from one to the other.
    EXPECT_FALSE(query(HINI_SYSTEMPROFILE, "Zorvik", "ONLYUSER"));
    EXPECT_NE(readFile(systemIni_).find("K=01"), std::string::npos);
    EXPECT_NE(readFile(userIni_).find("K=02"), std::string::npos);
}

TEST_F(ProfileTest, DefaultLocationFollowsTheEnvironmentOfEachCall)
{
    // SetUp points both variables into the test's folder, and while they are set the default
    // location is not used.
    unsetenv("SYSTEM_INI");
    unsetenv("USER_INI");
    struct Case {
        std::optional<std::string> xdg; // XDG_CONFIG_HOME; HOME is dir_/home
        HINI hini;
        fs::path expected;
    };
    // The rows switch back and forth between folders, so a path remembered from an earlier call
    // would be wrong. As the XDG base directory rules demand, a relative XDG_CONFIG_HOME is
    // ignored and .config under HOME is used, the same as when it is unset.
    const Case cases[] = {
        { (dir_ / "xdg").string(), HINI_SYSTEMPROFILE, dir_ / "xdg" / "zorvik" / "system.ini" },
        { (dir_ / "xdg").string(), HINI_USERPROFILE, dir_ / "xdg" / "zorvik" / "user.ini" },
        { std::nullopt, HINI_SYSTEMPROFILE, dir_ / "home" / ".config" / "zorvik" / "system.ini" },
        { "relative/xdg", HINI_USERPROFILE, dir_ / "home" / ".config" / "zorvik" / "user.ini" },
        { (dir_ / "other").string(), HINI_SYSTEMPROFILE, dir_ / "other" / "zorvik" / "system.ini" },
    };
    // Gives each row a new value, so a read from another row's file is noticed. It stays below 10,
    // which keeps the decimal digit equal to the hex digit in the file.
    unsigned char n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(pm::ProfilePath(c.hini), c.expected.string());
        ASSERT_TRUE(write(c.hini, "Zorvik", "K", { ++n }));
        // Read straight from the expected path, since a query would agree with the write even if
        // both used the same wrong file.
        EXPECT_NE(readFile(c.expected).find("K=0" + std::to_string(n)), std::string::npos);
        EXPECT_EQ(query(c.hini, "Zorvik", "K"), Bytes { n });
    }
    // Had the relative path been used, its folder would have appeared in the working directory.
    EXPECT_FALSE(fs::exists("relative"));
}

// The folder and the first line of a new file come from the program's
// identity; a program without a config folder has only the files that
// SYSTEM_INI and USER_INI name.
TEST_F(ProfileTest, TheProgramsIdentityNamesItsFolderAndItsNewFiles)
{
    // USER_INI stays set, for the last part of this test.
    unsetenv("SYSTEM_INI");
    pm::SetProgramIdentity({ "clock", "Clock", "clock-settings", "" });
    const fs::path file = dir_ / "xdg" / "clock-settings" / "system.ini";
    EXPECT_EQ(pm::ProfilePath(HINI_SYSTEMPROFILE), file.string());
    ASSERT_TRUE(write(HINI_SYSTEMPROFILE, "Clock", "K", { 1 }));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the header.
    EXPECT_EQ(readFile(file).rfind("; Clock profile: values that programs keep between runs.\n", 0), 0u)
        << readFile(file);

    // With the third string empty there is no default folder: the system profile has no path and
    // its write fails, while the user profile is still found through USER_INI.
    pm::SetProgramIdentity({ "clock", "Clock", "", "" });
    EXPECT_EQ(pm::ProfilePath(HINI_SYSTEMPROFILE), std::nullopt);
    EXPECT_FALSE(write(HINI_SYSTEMPROFILE, "Clock", "K", { 2 }));
    EXPECT_EQ(pm::ProfilePath(HINI_USERPROFILE), userIni_.string()); // named: still there
    EXPECT_TRUE(write(HINI_USERPROFILE, "Clock", "K", { 3 }));
}

// ----------------------------------------------------------- concurrency

// Appended piece by piece: GCC 12 at -O3 takes "P" + std::string for an
// overlapping copy and -Wrestrict stops the Release build.
std::string WriterKey(int writer, int write)
{
    // Writer 2 and write 17 give "P2_17". The underscore keeps writer 1, write 23 ("P1_23") apart
    // from writer 12, write 3 ("P12_3").
    std::string key = "P";
    key += std::to_string(writer);
    key += '_';
    key += std::to_string(write);
    return key;
}

// Processes that keep every core of the machine busy while they live, as
// other programs may when the clock saves: a writer waiting for the lock then
// gets the processor late, and must not lose its turn for that.
class BusyCores {
public:
    BusyCores()
    {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        // Counts the cores this process may run on, which can be fewer than the machine has, and
        // falls back to 2 when the call fails.
        const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                // If the parent is killed or crashes, the destructor does not run; the kernel then
                // ends the child.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(120); // should the test never end them
                // volatile makes each turn a real read and write, so the compiler cannot drop the
                // loop.
                volatile unsigned long turns = 0;
                for (;;)
                    turns = turns + 1;
            }
            // A failed fork returns -1 and must stay out of the list, because kill(-1, SIGKILL)
            // would hit every process the user may signal.
            if (child > 0)
                spinners_.push_back(child);
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    ~BusyCores()
    {
        for (const pid_t child : spinners_)
            ::kill(child, SIGKILL);
        // All have been told to die before the first wait, so the waits are short, and collecting
        // them leaves no zombies.
        for (const pid_t child : spinners_)
            waitpid(child, nullptr, 0);
    }

    std::size_t count() const { return spinners_.size(); }

private:
    std::vector<pid_t> spinners_;
};

// What writer p writes for its ith write.
Bytes WriterValue(int writer, int write)
{
    // The write number takes two bytes, high byte first: writer 3 and write 300 give 3, 1, 44,
    // since 300 = 256 + 44. Values differ for each pair as long as writers stay below 256 and
    // writes below 65536.
    return { static_cast<unsigned char>(writer), static_cast<unsigned char>(write >> 8),
             static_cast<unsigned char>(write) };
}

// Writers of one file at once, each of its own keys and of keys they all
// write, on a machine whose cores are all busy: not one write may fail.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing)
{
    // Enough writes that a writer who missed the moments when the lock was
    // free would wait past the two seconds; few enough writers that the
    // queue for the lock, each holding it for a whole write (a sanitizer
    // build's, on a loaded machine), stays well inside them.
    constexpr int writers = 6;
    constexpr int writes = 200;
    // Started before the writers and stopped when the test returns, also when an ASSERT ends it
    // early.
    const BusyCores busy;
    // Without a single busy process the writers would not have to compete for the processor, which
    // is what this test is about.
    ASSERT_GE(busy.count(), 1u);
    pid_t children[writers] {};
    for (int p = 0; p < writers; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            int failures = 0;
            for (int i = 0; i < writes; ++i) {
                const std::string own = WriterKey(p, i);
                // Every fifth write comes back to the same shared key, so the writers overwrite
                // each other there while their own keys only add lines.
                const std::string shared = "SHARED" + std::to_string(i % 5);
                const Bytes value = WriterValue(p, i);
                failures += !write(HINI_SYSTEMPROFILE, "Zorvik", own.c_str(), value);
                failures += !write(HINI_SYSTEMPROFILE, "Zorvik", shared.c_str(), value);
            }
            // An exit status keeps only 8 bits. A writer can fail up to 400 times, and 256
            // failures would read as 0, hence the cap at 100.
            _exit(std::min(failures, 100));
        }
    }
    // The file is read only after every writer has ended, so the checks below see its final state.
    for (int p = 0; p < writers; ++p) {
        int status = 0;
        ASSERT_EQ(waitpid(children[p], &status, 0), children[p]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes of writer " << p << " that failed";
    }
    for (int p = 0; p < writers; ++p) {
        for (int i = 0; i < writes; ++i) {
            const std::string key = WriterKey(p, i);
            // A writer that read the file, lost the race and then replaced it with its own copy
            // would wipe out another's key. That key would be missing here, even though both
            // writes had reported success.
            ASSERT_EQ(query(HINI_SYSTEMPROFILE, "Zorvik", key.c_str()), WriterValue(p, i)) << key;
        }
    }
    // each shared key holds what one of the writers wrote there last
    for (int k = 0; k < 5; ++k) {
        const std::string key = "SHARED" + std::to_string(k);
        const auto value = query(HINI_SYSTEMPROFILE, "Zorvik", key.c_str());
        ASSERT_TRUE(value) << key;
        // The last write of each writer to key k has the index 195 + k, as 195 is a multiple of 5:
        // for k = 3 it is 198. Which writer came last is open, but an older value would mean that
        // a later write was undone.
        bool someonesLast = false;
        for (int p = 0; p < writers; ++p)
            someonesLast = someonesLast || value == WriterValue(p, writes - 5 + k);
        EXPECT_TRUE(someonesLast) << key;
    }
    // After 2400 writes no temporary file may be left beside the profile and its lock.
    EXPECT_EQ(namesIn(dir_), (std::vector<std::string> { "system.ini", "system.ini.lock" }));
}

} // namespace
