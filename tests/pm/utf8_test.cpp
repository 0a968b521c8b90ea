// UTF-8 as the whole layer reads and writes it: which sequences decode, what
// a bad one turns into, and how much of a text is whole, valid characters.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pm/utf8.h"

namespace {

// A sequence that decodes gives its character and a step over its whole length. One that doesn't
// gives nullopt and a step of one byte, so reading can pick up again at the very next byte.
struct DecodeCase {
    const char* name;
    std::string_view bytes;
    std::optional<char32_t> first; // what NextUtf8 gives at the start
    std::size_t next;              // where it leaves i
};

// googletest finds this by argument-dependent lookup and uses it when it prints a parameter; the
// case's name reads better than its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class NextUtf8 : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(NextUtf8, DecodesOneCharacterOrStepsOverOneByte)
{
    const DecodeCase& c = GetParam();
    std::size_t i = 0;
    EXPECT_EQ(pm::NextUtf8(c.bytes, i), c.first);
    EXPECT_EQ(i, c.next);
}

using namespace std::string_view_literals;

// "\0x"sv carries its length; as a plain literal it would end at the zero and become an empty
// view. Literals are split where a letter such as A follows a hex escape, which would otherwise
// swallow it.
INSTANTIATE_TEST_SUITE_P(Sequences, NextUtf8,
    ::testing::Values(DecodeCase { "Ascii", "A", U'A', 1 },
        DecodeCase { "Nul", "\0x"sv, U'\0', 1 },
        DecodeCase { "TwoBytes", "\xC3\xA9", U'\u00E9', 2 },
        DecodeCase { "ThreeBytes", "\xE2\x82\xAC", U'\u20AC', 3 },
        DecodeCase { "FourBytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4 },
        DecodeCase { "LastCodePoint", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4 },
        DecodeCase { "OverlongTwo", "\xC0\xAF", std::nullopt, 1 },
        DecodeCase { "OverlongThree", "\xE0\x80\xAF", std::nullopt, 1 },
        DecodeCase { "OverlongFour", "\xF0\x80\x80\xAF", std::nullopt, 1 },
        DecodeCase { "Surrogate", "\xED\xA0\x80", std::nullopt, 1 },
        DecodeCase { "PastUnicode", "\xF4\x90\x80\x80", std::nullopt, 1 },
        DecodeCase { "LeadPastF4", "\xF8\x88\x80\x80\x80", std::nullopt, 1 },
        DecodeCase { "LoneContinuation", "\x80" "A", std::nullopt, 1 },
        DecodeCase { "CutShortAtTheEnd", "\xE2\x82", std::nullopt, 1 },
        DecodeCase { "CutShortByAnAscii", "\xE2(\xA1", std::nullopt, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, EncodesEveryLengthAtItsBoundaries)
{
    // The values sit on both sides of each change of length: 7F and 80, 7FF and 800, FFFF and
    // 10000, plus the two ends of the range.
    for (const char32_t cp : { U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF' }) {
        std::string bytes;
        pm::AppendUtf8(bytes, cp);
        const std::size_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        EXPECT_EQ(bytes.size(), length) << std::hex << static_cast<unsigned long>(cp);
        // The string is built by count because a literal for U+0000 would come out empty.
        EXPECT_EQ(pm::DecodeUtf8(bytes), std::u32string(1, cp)) << std::hex << static_cast<unsigned long>(cp);
    }
}

TEST(Utf8, EachBadByteDecodesToOneReplacement)
{
    // The unfinished E2 82 becomes two replacements, not one: the decoder rejects E2, steps one
    // byte, then rejects 82 by itself.
    EXPECT_EQ(pm::DecodeUtf8("a\xFF" "b\xE2\x82"), U"a\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(pm::DecodeUtf8(""), U"");
}

TEST(Utf8, ValidPrefixEndsBeforeTheFirstBadOrUnfinishedCharacter)
{
    // The count is in bytes, not characters: "a" and a three-byte euro sign give 4.
    const struct {
        std::string_view text;
        std::size_t valid;
    } cases[] = {
        { "", 0 },
        { "abc", 3 },
        { "a\xE2\x82\xAC", 4 },
        { "ab\xE2\x82", 2 },      // cut inside the last character
        { "a\xFF" "bc", 1 },       // a byte that is never UTF-8
        { "\xC3\xA9\xED\xA0\x80", 2 }, // a surrogate
        { "\x80" "abc", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(pm::ValidUtf8Prefix(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}

TEST(Utf8, ValidTextGoesOutAsItCameAndBadBytesAsReplacements)
{
    EXPECT_EQ(pm::ValidUtf8("Zeit \xE2\x82\xAC 12:00"), "Zeit \xE2\x82\xAC 12:00");
    // EF BF BD is U+FFFD written in UTF-8, so one bad byte grows to three.
    EXPECT_EQ(pm::ValidUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(pm::ValidUtf8("ok\xE2\x82"), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(pm::ValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, ControlCharactersAreC0DeleteAndC1)
{
    for (const char32_t cp : { U'\0', U'\t', U'\x1F', U'\x7F', U'\x80', U'\x85', U'\x9F' })
        EXPECT_TRUE(pm::IsControlCharacter(cp)) << static_cast<unsigned long>(cp);
    // A0 is the first value past C1. U+2028 separates lines but doesn't count as a control
    // character here.
    for (const char32_t cp : { U' ', U'~', U'\xA0', U'\u00E9', U'\u2028', U'\U0001F600' })
        EXPECT_FALSE(pm::IsControlCharacter(cp)) << static_cast<unsigned long>(cp);
}

// The test runs in the C locale, which the layer reads as UTF-8: text that a
// UTF-8 desktop stored must still show there.
TEST(LocaleText, TheCLocaleReadsAsUtf8)
{
    EXPECT_TRUE(pm::LocaleIsUtf8());
    // Five bytes must give three characters; a reading byte by byte would give five.
    EXPECT_EQ(pm::DecodeText("\xC3\xA9t\xC3\xA9"), U"\u00E9t\u00E9");
    EXPECT_EQ(pm::ToUtf8("caf\xC3\xA9\xFF"), "caf\xC3\xA9\xEF\xBF\xBD");
}

} // namespace
