// The format language: every directive, the "%" that is dropped, the limit
// rules that keep the text inside the caller's buffer, and double-byte runs.
#include "clock/timetext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "support/calendar.h"

namespace {

constexpr char Unwritten = '\xEE'; // no format or name here produces it
// Room past the limit that belongs to the test: a write up to 16 bytes too far lands here and
// shows as a changed byte.
constexpr ULONG Guard = 16;

// A record whose weekday and day of year come from the C library, so a slip
// in the clock's own calendar cannot hide behind these tests.
TimeFields Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, LONG daylightState = 0)
{
    // Callers give the month from 1 and the full year; the record counts months from 0 and years
    // from 1900. April 4, 1993 becomes month 3, year 93, weekday 0, day of year 93.
    const tm t = zorvik_test::UtcParts(year, month, day, hour, minute, second);
    return { second, minute, hour, day, month - 1, year - 1900, t.tm_wday, t.tm_yday, daylightState };
}

const TimeFields AprilSwitch = Fields(1993, 4, 4, 2, 30, 5, 2);

// What one call left behind. The result alone is not enough: 0 stands both for an empty text and
// for one that did not fit, and the terminator tells the two apart.
struct Output {
    ULONG result = 0;
    std::string written; // the bytes before the first unwritten one, NUL included
    bool guardIntact = true;

    std::string Text() const { return written.substr(0, written.find('\0')); }
    bool Terminated() const { return written.find('\0') != std::string::npos; }
};

// Runs the formatter on a buffer filled with Unwritten and longer than the limit it is told, then
// reads off how far it wrote. With limit 150, bytes 150 to 165 must come back unchanged.
Output Format(const std::string& format, const TimeFields& fields = AprilSwitch, ULONG limit = 150)
{
    std::vector<char> buffer(limit + Guard, Unwritten);
    Output out;
    out.result = FormatTimeText(buffer.data(), limit, format.c_str(), &fields);
    ULONG n = 0;
    // The scan runs to the end of the buffer, not to the limit, so bytes written too far turn up
    // in written as well.
    while (n < buffer.size() && buffer[n] != Unwritten)
        ++n;
    out.written.assign(buffer.data(), n);
    for (ULONG i = limit; i < buffer.size(); ++i)
        out.guardIntact = out.guardIntact && buffer[i] == Unwritten;
    return out;
}

struct FormatCase {
    const char* format;
    TimeFields fields;
    const char* text;
};

void ExpectFormats(const FormatCase& c)
{
    SCOPED_TRACE(c.format);
    const Output out = Format(c.format, c.fields);
    EXPECT_EQ(out.Text(), c.text);
    EXPECT_EQ(out.result, std::strlen(c.text));
    EXPECT_TRUE(out.Terminated());
    EXPECT_TRUE(out.guardIntact);
}

// Week numbers follow from the day of the year and the weekday, both counted from 0. April 4, 1993
// is day 93 and a Sunday: %U is (93 + 7 - 0) / 7 = 14, while %W, whose weeks begin on Monday and
// which takes Sunday as 6, is (93 + 7 - 6) / 7 = 13.
TEST(FormatTimeText, Directives)
{
    static const FormatCase cases[] = {
        { "%A, %B %d, at %I:%M:%S%p", AprilSwitch, "Sunday, April 04, at 02:30:05am" },
        { "%c", AprilSwitch, "93/04/04 02:30:05" },
        { "%x", AprilSwitch, "04/04/93" },
        { "%X", AprilSwitch, "02:30:05" },
        { "%j", AprilSwitch, "094" },
        { "%U", AprilSwitch, "14" },
        { "%W", AprilSwitch, "13" },
        { "%w", AprilSwitch, "0" },
        { "%Z", AprilSwitch, "EDT" },
        { "%a %b %H %m %M %S %y %Y", AprilSwitch, "Sun Apr 02 04 30 05 93 1993" },
        { "[%c] [%x] [%X]", AprilSwitch, "[93/04/04 02:30:05] [04/04/93] [02:30:05]" },
        { "%a %A %b %B", Fields(1992, 9, 30), "Wed Wednesday Sep September" },
        { "%j %d", Fields(1992, 12, 31), "366 31" },
        { "%j", Fields(1993, 1, 1), "001" },
        { "%Z", Fields(1993, 1, 1, 12, 0, 0, 0), "EST" },
        { "%Z", Fields(1993, 4, 4, 2, 0, 0, 1), "EDT" },
        { "%H %I %p", Fields(1993, 1, 1, 0), "00 12 am" },
        { "%H %I %p", Fields(1993, 1, 1, 11), "11 11 am" },
        { "%H %I %p", Fields(1993, 1, 1, 12), "12 12 pm" },
        { "%H %I %p", Fields(1993, 1, 1, 13), "13 01 pm" },
        { "%H %I %p", Fields(1993, 1, 1, 23), "23 11 pm" },
        { "%y", Fields(2000, 6, 1), "00" },
        { "%Y", Fields(2000, 6, 1), "2000" },
        { "%y %Y", Fields(2037, 12, 31), "37 2037" },
        // week numbers: 1990 begins on a Monday, 1991 on a Tuesday
        { "%U %W", Fields(1990, 1, 1), "00 01" },
        { "%U %W", Fields(1990, 1, 7), "01 01" },
        { "%U %W", Fields(1990, 12, 31), "52 53" },
        { "%U %W", Fields(1991, 1, 6), "01 00" },
        { "%U %W", Fields(1991, 1, 7), "01 01" },
    };
    for (const auto& c : cases)
        ExpectFormats(c);
}

// The sign goes and the byte after it stays. Pairs are taken from the left: in "%%%A" the first
// two signs give "%" and the rest is the directive %A.
TEST(FormatTimeText, PercentWithoutDirectiveIsDropped)
{
    static const FormatCase cases[] = {
        { "%q", AprilSwitch, "q" },
        { "%e", AprilSwitch, "e" },
        { "%%%", AprilSwitch, "%" },
        { "%%q", AprilSwitch, "%q" },
        { "%%%A", AprilSwitch, "%Sunday" },
        { "abc%", AprilSwitch, "abc" },
        { "%", AprilSwitch, "" },
        { "", AprilSwitch, "" },
        { "100%!", AprilSwitch, "100!" },
    };
    for (const auto& c : cases)
        ExpectFormats(c);
}

// The directives the C library spells the same way in its C locale agree with
// it on every day of the clock's range.
TEST(FormatTimeText, AgreesWithTheCLibraryOverTheWholeRange)
{
    // %c, %p and %Z are left out because their texts differ from the C locale's, for instance "am"
    // against "AM". The bars keep a wrong digit in one field from passing as part of the next.
    const char* format = "%a|%A|%b|%B|%d|%H|%I|%j|%m|%M|%S|%U|%w|%W|%y|%Y";
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    ASSERT_NE(c, locale_t {});
    const time_t first = zorvik_test::Utc(1970, 1, 1);
    int checked = 0;
    // The step is a day and 5:01:01, so hour, minute and second change along with the date. The
    // bound of 68 years of 366 days lies past the end of 2037; the break on tm_year ends the loop.
    for (time_t t = first; t < first + 68LL * 366 * 86400; t += 86400 + 3600 * 5 + 61) {
        const tm parts = zorvik_test::UtcParts(t);
        if (parts.tm_year > 137)
            break;
        const TimeFields fields = { parts.tm_sec, parts.tm_min, parts.tm_hour, parts.tm_mday, parts.tm_mon,
            parts.tm_year, parts.tm_wday, parts.tm_yday, 0 };
        char expected[150];
        ASSERT_GT(strftime_l(expected, sizeof expected, format, &parts, c), 0u);
        ASSERT_EQ(Format(format, fields).Text(), expected) << "at " << t;
        ++checked;
    }
    freelocale(c);
    // At this step the range gives 20543 passes; the floor catches a loop that left early and
    // compared little or nothing.
    EXPECT_GT(checked, 15000);
}

// At limit 150 the longest text is 149 bytes. A single character may fill the last byte though no
// room is left for the terminator, but a name or a two-digit number is written whole with a byte
// to spare or left out: after 144 bytes "Sunday" would end at exactly 150.
TEST(FormatTimeText, LimitIsNeverPassed)
{
    const std::string plain143(143, 'x');
    struct LimitCase {
        std::string format;
        ULONG result;
        std::string written; // what the buffer holds afterwards
    };
    // In the row with 142 bytes, %x gets as far as byte 148; the digits 93 would reach 150, so
    // they are left out and the result is 0. A percent sign at the very end takes no room.
    const std::vector<LimitCase> cases = {
        { std::string(149, 'x'), 149, std::string(149, 'x') + '\0' },
        { std::string(150, 'x'), 0, std::string(150, 'x') },
        { std::string(151, 'x'), 0, std::string(150, 'x') },
        { plain143 + "%A", 149, plain143 + "Sunday" + '\0' },
        { std::string(144, 'x') + "%A", 0, std::string(144, 'x') },
        { std::string(145, 'x') + "%A", 0, std::string(145, 'x') },
        { std::string(146, 'x') + "%A", 0, std::string(146, 'x') },
        { std::string(147, 'x') + "%A", 0, std::string(147, 'x') },
        { std::string(148, 'x') + "%A", 0, std::string(148, 'x') },
        { std::string(149, 'x') + "%A", 0, std::string(149, 'x') },
        { std::string(148, 'x') + "%%", 149, std::string(148, 'x') + "%" + '\0' },
        { std::string(149, 'x') + "%%", 0, std::string(149, 'x') + "%" },
        // a template writes item by item: what fitted stays
        { std::string(141, 'x') + "%x", 149, std::string(141, 'x') + "04/04/93" + '\0' },
        { std::string(142, 'x') + "%x", 0, std::string(142, 'x') + "04/04/" },
        { std::string(140, 'x') + "%c", 0, std::string(140, 'x') + "93/04/04 " },
        { std::string(149, 'x') + "%q", 0, std::string(149, 'x') + "q" },
        { std::string(149, 'x') + "%", 149, std::string(149, 'x') + '\0' },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const Output out = Format(c.format);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.written, c.written);
        EXPECT_TRUE(out.guardIntact);
    }
}

// With limit 0 not even a terminator is written. With limit 1 the "x" takes the one byte, so the
// result is 0 and the buffer is no string.
TEST(FormatTimeText, NoRoomAtAll)
{
    char buffer[4] = { Unwritten, Unwritten, Unwritten, Unwritten };
    EXPECT_EQ(FormatTimeText(buffer, 0, "%A", &AprilSwitch), 0u);
    EXPECT_EQ(FormatTimeText(buffer, 0, "", &AprilSwitch), 0u);
    EXPECT_EQ(buffer[0], Unwritten);
    EXPECT_EQ(FormatTimeText(buffer, 1, "x", &AprilSwitch), 0u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(buffer[1], Unwritten);
}

TEST(FormatTimeText, WithoutARecordGivesAnEmptyText)
{
    char buffer[150];
    // The buffer is filled first, so the zero byte at its start must come from the call: a null
    // record leaves a terminated empty string.
    std::memset(buffer, Unwritten, sizeof buffer);
    EXPECT_EQ(FormatTimeText(buffer, sizeof buffer, "%A, %B %d", nullptr), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(FormatTimeText, FieldsOutsideTheirRangesStayInsideTheTables)
{
    // Weekday 9 and month 12 have no name and fall back to Sunday and January, while %w and %M
    // print 9 and 61 as they are. Second -7 and the year -2000 + 1900 print as zeros. Hour 99
    // gives 99 % 12 = 3 and pm, and %U is (400 + 7 - 9) / 7 = 56.
    const TimeFields wild = { -7, 61, 99, 0, 12, -2000, 9, 400, -3 };
    const Output out = Format("%a %A %b %B %H %I %p %y %Y %U %W %j %w %S %M %Z", wild);
    EXPECT_EQ(out.Text(), "Sun Sunday Jan January 99 03 pm 00 0000 56 58 401 9 00 61 EST");
    EXPECT_TRUE(out.guardIntact);
}

// ------------------------------------------------------------ double-byte text
class FormatDoubleByte : public testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(savedRanges, LeadByteRanges, sizeof savedRanges);
        savedHave = haveLeadByteRanges;
        SetRanges({ 0x81, 0x9F });
    }
    // The list and its flag are globals that outlast the test. gtest calls this after a failed
    // ASSERT too, so an aborted test does not leave its ranges to the next.
    void TearDown() override
    {
        std::memcpy(LeadByteRanges, savedRanges, sizeof savedRanges);
        haveLeadByteRanges = savedHave;
    }
    static void SetRanges(std::initializer_list<UCHAR> bytes, BOOL have = TRUE)
    {
        // Clearing first leaves zeros behind the copied bytes, which end the list, and nothing of
        // an earlier call. The bytes are low and high ends in turn, at most 16.
        std::memset(LeadByteRanges, 0, sizeof LeadByteRanges);
        std::copy(bytes.begin(), bytes.end(), LeadByteRanges);
        haveLeadByteRanges = have;
    }

private:
    UCHAR savedRanges[16] {};
    BOOL savedHave = FALSE;
};

// A lead byte takes the next byte as its trail, even a percent sign, so after 0x82 the directive
// is not seen. 0x80 and 0xA0 lie one step outside the range on either side.
TEST_F(FormatDoubleByte, LeadByteRuns)
{
    static const FormatCase cases[] = {
        { "\x82%A", AprilSwitch, "\x82%A" },
        { "%\x82\xA0", AprilSwitch, "\x82\xA0" },
        { "\x82\x41\x82%%A", AprilSwitch, "\x82\x41\x82%Sunday" }, // the run goes on over the second pair
        { "\x81%A", AprilSwitch, "\x81%A" },
        { "\x9F%A", AprilSwitch, "\x9F%A" },
        { "\x80%A", AprilSwitch, "\x80Sunday" },
        { "\xA0%A", AprilSwitch, "\xA0Sunday" },
        { "ab\x82", AprilSwitch, "ab\x82" }, // a lone lead byte at the end is kept
        { "%\x82", AprilSwitch, "\x82" },
    };
    for (const auto& c : cases)
        ExpectFormats(c);
}

TEST_F(FormatDoubleByte, ListEndsAtTheFirstZeroByte)
{
    SetRanges({ 0x81, 0x9F, 0, 0, 0xE0, 0xFC });
    ExpectFormats({ "\xE0%A", AprilSwitch, "\xE0Sunday" });
    // A zero in either half of a pair ends the list: here even 0x81 is a single byte, and the pair
    // behind it does not count.
    SetRanges({ 0x81, 0x00, 0xE0, 0xFC });
    ExpectFormats({ "\x81%A\xE0%A", AprilSwitch, "\x81Sunday\xE0Sunday" });
    SetRanges({ 0x00, 0x9F, 0xE0, 0xFC });
    ExpectFormats({ "\x81%A\xE0%A", AprilSwitch, "\x81Sunday\xE0Sunday" });
    SetRanges({ 0x81, 0x9F, 0xE0, 0xFC });
    ExpectFormats({ "\xE0%A", AprilSwitch, "\xE0%A" });
}

TEST_F(FormatDoubleByte, AllEightPairsCount)
{
    // All 16 bytes are in use and no zero ends the list, so the search must stop at the array's
    // size. 0xF1 is in the eighth pair, 0x8E in none.
    SetRanges({ 0x81, 0x81, 0x83, 0x83, 0x85, 0x85, 0x87, 0x87, 0x89, 0x89, 0x8B, 0x8B, 0x8D, 0x8D, 0xF0, 0xF1 });
    ExpectFormats({ "\xF1%A\x8D%A\x8E%A", AprilSwitch, "\xF1%A\x8D%A\x8ESunday" });
}

TEST_F(FormatDoubleByte, NoListOrEmptyListMeansSingleBytes)
{
    // The range from SetUp is still in the list, so this checks that the flag alone turns it off.
    haveLeadByteRanges = FALSE;
    ExpectFormats({ "\x82%A", AprilSwitch, "\x82Sunday" });
    SetRanges({});
    ExpectFormats({ "\x82%A", AprilSwitch, "\x82Sunday" });
}

TEST_F(FormatDoubleByte, PairsAreNeverSplitAtTheLimit)
{
    const std::string pair = "\x82\x41";
    Output out = Format(std::string(147, 'x') + pair);
    EXPECT_EQ(out.result, 149u);
    EXPECT_EQ(out.written, std::string(147, 'x') + pair + '\0');

    // The pair would end at byte 150 and leave none for the terminator. Unlike a single character
    // it is left out, and neither half is written.
    out = Format(std::string(148, 'x') + pair);
    EXPECT_EQ(out.result, 0u);
    EXPECT_EQ(out.written, std::string(148, 'x'));
    EXPECT_TRUE(out.guardIntact);

    out = Format(std::string(145, 'x') + pair + pair + pair);
    EXPECT_EQ(out.result, 0u);
    EXPECT_EQ(out.written, std::string(145, 'x') + pair + pair);
    EXPECT_TRUE(out.guardIntact);
}

// A lead byte with only the terminator after it is a byte of its own: it
// takes the room of one, and nothing past the terminator is read.
TEST_F(FormatDoubleByte, LoneLeadByteAtTheEndAndTheLimit)
{
    const std::string pair = "\x82\x41";
    struct Case {
        std::string format;
        ULONG result;
        std::string written;
    };
    // The lone byte counts as a single character, so it may take the last of the 150 bytes, where
    // a pair would be left out.
    const Case cases[] = {
        { std::string(148, 'x') + "\x82", 149, std::string(148, 'x') + "\x82" + '\0' },
        { std::string(149, 'x') + "\x82", 0, std::string(149, 'x') + "\x82" },
        { std::string(146, 'x') + pair + "\x82", 149, std::string(146, 'x') + pair + "\x82" + '\0' },
        { std::string(147, 'x') + pair + "\x82", 0, std::string(147, 'x') + pair + "\x82" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.size());
        const Output out = Format(c.format);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.written, c.written);
        EXPECT_TRUE(out.guardIntact);
    }
    // the byte after the terminator is never taken as the lead byte's trail
    const char format[] = { 'a', '\x82', '\0', '\x41', '\0' };
    const TimeFields fields = AprilSwitch;
    char buffer[8];
    std::memset(buffer, Unwritten, sizeof buffer);
    EXPECT_EQ(FormatTimeText(buffer, sizeof buffer, format, &fields), 2u);
    EXPECT_EQ(std::string(buffer, 3), std::string("a\x82", 2) + '\0');
    EXPECT_EQ(buffer[3], Unwritten);
}

// ------------------------------------------------------------ limit sweep
// Whatever the format, the text either fits whole (it is then the same text
// as with all the room in the world) or the call returns 0 having written a
// prefix of it; never a byte at or beyond the limit.
TEST_F(FormatDoubleByte, RandomFormatsStayInsideEveryLimit)
{
    // Tokens are joined without separators and so make new combinations: a lone "%" turns a
    // following "x" into a directive, and 0x82 can swallow the next token's percent sign.
    static const char* const tokens[] = { "%", "%a", "%A", "%b", "%B", "%c", "%d", "%H", "%I", "%j", "%m", "%M",
        "%p", "%S", "%U", "%w", "%W", "%x", "%X", "%y", "%Y", "%Z", "%%", "%q", "x", " ", ",", "\x82", "\x41",
        "\x9F", "\xA0", "%\x82" };
    const TimeFields records[] = { AprilSwitch, Fields(1970, 1, 1), Fields(2037, 12, 31, 23, 59, 59),
        Fields(1992, 9, 30, 12, 0, 0, 2) };
    // The fixed seed, and remainders instead of a library distribution, give the same formats on
    // each run, so a format number in a failure can be found again.
    std::mt19937 random(19930404);
    std::vector<std::string> formats = { "", "%", std::string(150, 'y'), "%A, %B %d, at %I:%M:%S%p",
        "%c%c%c%c%c%c%c%c%c%c", "\x82" };
    for (int i = 0; i < 300; ++i) {
        std::string format;
        const int length = static_cast<int>(random() % 90);
        for (int t = 0; t < length; ++t)
            format += tokens[random() % std::size(tokens)];
        formats.push_back(format);
    }

    for (std::size_t i = 0; i < formats.size(); ++i) {
        const std::string& format = formats[i];
        // Set before full is made, since the reference and the limited text must follow the same
        // rule for lead bytes.
        haveLeadByteRanges = i % 2 == 0 ? TRUE : FALSE;
        const TimeFields& fields = records[i % std::size(records)];
        // The longest directive text is the 17 bytes of %c, so 89 tokens give at most 1513 bytes
        // and the reference text is never cut.
        const std::string full = Format(format, fields, 4096).Text();
        for (ULONG limit = 0; limit <= 160; ++limit) {
            SCOPED_TRACE(testing::Message() << "format " << i << " limit " << limit);
            const Output out = Format(format, fields, limit);
            ASSERT_TRUE(out.guardIntact);
            if (full.size() < limit) {
                ASSERT_EQ(out.result, full.size());
                ASSERT_EQ(out.written, full + '\0');
            } else {
                ASSERT_EQ(out.result, 0u);
                ASSERT_FALSE(out.Terminated());
                // A written text longer than full fails too. Equal length is allowed: the text may
                // fill the limit and leave no room for the terminator.
                ASSERT_EQ(full.compare(0, out.written.size(), out.written), 0);
            }
        }
    }
}

} // namespace
