// The zone rule and the two conversions between the clock's reading and
// seconds since 1970, the reading shown past 2037, and the lead-byte query.
#include "clock/timetext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "pm/runtime.h"
#include "support/calendar.h"

namespace {

// Read by the operator new below, which replaces the library's in the whole test program. While it
// is true each such allocation fails, so it must be set back straight after the call under test.
bool failNothrowNew = false;

} // namespace

// The record the conversions share comes from a nothrow new; a test makes
// that fail on demand. Otherwise it behaves as the library's own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (failNothrowNew)
        return nullptr;
    try {
        // Memory from the ordinary new can be freed by the ordinary delete. Its exception must be
        // caught here, since one that leaves a noexcept function ends the program.
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

struct Date {
    int year, month, day;
};

// The arguments are not checked, so that tests can make readings no calendar has, such as month 13
// or second 60.
DATETIME Reading(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    DATETIME dt {};
    dt.year = static_cast<USHORT>(year);
    dt.month = static_cast<UCHAR>(month);
    dt.day = static_cast<UCHAR>(day);
    dt.hours = static_cast<UCHAR>(hour);
    dt.minutes = static_cast<UCHAR>(minute);
    dt.seconds = static_cast<UCHAR>(second);
    // Never read: the rule goes by the reading alone, whatever zone and
    // weekday the system reports with it.
    dt.hundredths = 99;
    dt.timezone = -540;
    dt.weekday = 6;
    return dt;
}

using zorvik_test::Utc;
using zorvik_test::UtcParts;

class ClockReading : public testing::Test {
protected:
    // Takes the fixed reading away again, so that it does not reach a later test.
    void TearDown() override { pm::SetDateTimeSource({}); }
    static void SetClock(DATETIME reading)
    {
        // The source is called after SetClock has returned, so the lambda holds a copy; a
        // reference to the parameter would dangle.
        pm::SetDateTimeSource([reading] { return reading; });
    }
    // Takes a reading along the whole path: to seconds, to the shared record, to text. One that
    // cannot be converted gives -1, then a null record, then an empty string.
    static std::string Shown(DATETIME reading, const char* format = "%Y-%m-%d %H:%M:%S %Z")
    {
        SetClock(reading);
        LONG seconds = ReadClockSeconds();
        char buffer[150];
        FormatTimeText(buffer, sizeof buffer, format, SecondsToLocalTime(&seconds));
        return buffer;
    }
};

// ------------------------------------------------------------ ClassifyDaylight
struct RuleYear {
    int year;
    Date start;
    Date end;
};

const RuleYear RuleYears[] = {
    { 1993, { 1993, 4, 4 }, { 1993, 10, 31 } },
    { 2000, { 2000, 4, 2 }, { 2000, 10, 29 } },
    { 2037, { 2037, 4, 5 }, { 2037, 10, 25 } },
};

TEST(ClassifyDaylight, RuleDays)
{
    for (const auto& y : RuleYears) {
        SCOPED_TRACE(y.year);
        const LONG start = UtcParts(y.start.year, y.start.month, y.start.day).tm_yday;
        const LONG end = UtcParts(y.end.year, y.end.month, y.end.day).tm_yday;
        struct Row {
            LONG day, second;
            LONG plain, ambiguous; // without and with the ambiguous hour reported
        };
        // On the end day second 3600 is 01:00 standard time, which is 02:00 daylight time, the
        // moment the clocks go back. The hour up to 7199 shows 01:00 to 01:59 a second time, and
        // its two rows are the ones that change with the last argument.
        const Row rows[] = {
            { 0, 43200, DST_STANDARD, DST_STANDARD },
            { start - 1, 86399, DST_STANDARD, DST_STANDARD },
            { start, 0, DST_STANDARD, DST_STANDARD },
            { start, 3599, DST_STANDARD, DST_STANDARD },
            { start, 3600, DST_FIRSTHOUR, DST_FIRSTHOUR },
            { start, 7199, DST_FIRSTHOUR, DST_FIRSTHOUR },
            { start, 7200, DST_DAYLIGHT, DST_DAYLIGHT },
            { start, 86399, DST_DAYLIGHT, DST_DAYLIGHT },
            { start + 1, 0, DST_DAYLIGHT, DST_DAYLIGHT },
            { end - 1, 86399, DST_DAYLIGHT, DST_DAYLIGHT },
            { end, 0, DST_DAYLIGHT, DST_DAYLIGHT },
            { end, 3599, DST_DAYLIGHT, DST_DAYLIGHT },
            { end, 3600, DST_STANDARD, DST_AMBIGUOUS },
            { end, 7199, DST_STANDARD, DST_AMBIGUOUS },
            { end, 7200, DST_STANDARD, DST_STANDARD },
            { end + 1, 0, DST_STANDARD, DST_STANDARD },
            { 364, 86399, DST_STANDARD, DST_STANDARD },
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << "day " << r.day << " second " << r.second);
            EXPECT_EQ(ClassifyDaylight(y.year, r.day, r.second, FALSE), r.plain);
            EXPECT_EQ(ClassifyDaylight(y.year, r.day, r.second, TRUE), r.ambiguous);
        }
    }
}

// In every year of the range, noon is daylight time exactly from the first
// Sunday of April through the day before the last Sunday of October.
TEST(ClassifyDaylight, EveryYearSwitchesOnTheRightSundays)
{
    for (int year = 1970; year <= 2037; ++year) {
        SCOPED_TRACE(year);
        // Enough for 1970 to 2037, where the one century year, 2000, is a leap year.
        const int days = year % 4 == 0 ? 366 : 365;
        int firstDaylight = -1, lastDaylight = -1, daylightDays = 0;
        for (int day = 0; day < days; ++day) {
            // Noon lies clear of the switching hours, so the start day counts as daylight time and
            // the end day as standard time.
            if (ClassifyDaylight(year, day, 43200, FALSE) == DST_DAYLIGHT) {
                if (firstDaylight < 0)
                    firstDaylight = day;
                lastDaylight = day;
                ++daylightDays;
            }
        }
        // Holds when the daylight days follow each other without a gap: in 1993 days 93 to 302
        // make 210. In a year with none it would compare 0 with 1 and stop.
        ASSERT_EQ(daylightDays, lastDaylight - firstDaylight + 1);
        const time_t yearStart = Utc(year, 1, 1);
        const tm start = UtcParts(yearStart + firstDaylight * 86400LL);
        // The day after the last daylight noon is the day of the switch back.
        const tm end = UtcParts(yearStart + (lastDaylight + 1) * 86400LL);
        EXPECT_EQ(start.tm_wday, 0);
        EXPECT_EQ(start.tm_mon, 3);
        // A Sunday dated 7 or less is the first of its month; likewise one dated 25 or more in
        // October, with its 31 days, is the last.
        EXPECT_LE(start.tm_mday, 7);
        EXPECT_EQ(end.tm_wday, 0);
        EXPECT_EQ(end.tm_mon, 9);
        EXPECT_GE(end.tm_mday, 25);
    }
}

// ------------------------------------------------------------ ReadClockSeconds
TEST_F(ClockReading, SecondsForTheReading)
{
    struct Case {
        DATETIME reading;
        long long seconds;
    };
    // Standard time is 18000 seconds behind UTC, so midnight on January 1, 1970 is second 18000;
    // daylight time takes 3600 off. 01:30 and 02:30 on April 4, 1993 give the same count, since
    // the first is read as standard time and the second as daylight time.
    const Case cases[] = {
        { Reading(1970, 1, 1), 18000 },
        { Reading(1972, 2, 29, 12), Utc(1972, 2, 29, 12) + 18000 },
        { Reading(1993, 1, 15, 12, 34, 56), Utc(1993, 1, 15, 12, 34, 56) + 18000 },
        { Reading(1993, 7, 1, 12), Utc(1993, 7, 1, 12) + 18000 - 3600 },
        // the start day's hour from 01:00 stays standard time; from 02:00 it is daylight
        { Reading(1993, 4, 4, 0, 59, 59), Utc(1993, 4, 4, 0, 59, 59) + 18000 },
        { Reading(1993, 4, 4, 1, 30), Utc(1993, 4, 4, 1, 30) + 18000 },
        { Reading(1993, 4, 4, 2, 30), Utc(1993, 4, 4, 1, 30) + 18000 },
        // the end day's repeated hour is taken as daylight time
        { Reading(1993, 10, 31, 0, 30), Utc(1993, 10, 31, 0, 30) + 18000 - 3600 },
        { Reading(1993, 10, 31, 1, 30), Utc(1993, 10, 31, 1, 30) + 18000 - 3600 },
        { Reading(1993, 10, 31, 2, 30), Utc(1993, 10, 31, 2, 30) + 18000 },
        { Reading(2037, 12, 31, 23, 59, 59), 2145934799 },
        { Reading(2038, 1, 1), -1 },
        { Reading(2100, 6, 1), -1 },
        { Reading(1969, 12, 31, 23, 59, 59), -1 },
        { Reading(1900, 1, 1), -1 },
        // readings no calendar has
        { Reading(1993, 0, 1), -1 },
        { Reading(1993, 13, 1), -1 },
        { Reading(1993, 1, 0), -1 },
        { Reading(1993, 1, 32), -1 },
        { Reading(1993, 1, 1, 24), -1 },
        { Reading(1993, 1, 1, 0, 60), -1 },
        { Reading(1993, 1, 1, 0, 0, 60), -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reading.year << "-" << int(c.reading.month) << "-"
                                        << int(c.reading.day) << " " << int(c.reading.hours) << ":"
                                        << int(c.reading.minutes) << ":" << int(c.reading.seconds));
        SetClock(c.reading);
        EXPECT_EQ(ReadClockSeconds(), c.seconds);
        // Preset to a value no case expects, which shows that a failed reading stores its -1 too.
        LONG stored = 12345;
        EXPECT_EQ(ReadClockSeconds(&stored), c.seconds);
        EXPECT_EQ(stored, c.seconds);
    }
}

TEST_F(ClockReading, ShownTimeAroundTheSwitches)
{
    struct Case {
        DATETIME reading;
        const char* shown;
    };
    // 01:30 on the start day comes out as 02:30 EDT, because the reading is taken as standard time
    // and shown in daylight time. On the end day 01:30 is taken as EDT, so the repeated hour in
    // standard time does not come up.
    const Case cases[] = {
        { Reading(1993, 4, 3, 23, 59, 59), "1993-04-03 23:59:59 EST" },
        { Reading(1993, 4, 4, 0, 59, 59), "1993-04-04 00:59:59 EST" },
        { Reading(1993, 4, 4, 1, 0, 0), "1993-04-04 02:00:00 EDT" },
        { Reading(1993, 4, 4, 1, 30, 0), "1993-04-04 02:30:00 EDT" },
        { Reading(1993, 4, 4, 1, 59, 59), "1993-04-04 02:59:59 EDT" },
        { Reading(1993, 4, 4, 2, 0, 0), "1993-04-04 02:00:00 EDT" },
        { Reading(1993, 4, 4, 2, 30, 0), "1993-04-04 02:30:00 EDT" },
        { Reading(1993, 4, 4, 3, 0, 0), "1993-04-04 03:00:00 EDT" },
        { Reading(1993, 10, 30, 23, 59, 59), "1993-10-30 23:59:59 EDT" },
        { Reading(1993, 10, 31, 0, 0, 0), "1993-10-31 00:00:00 EDT" },
        { Reading(1993, 10, 31, 1, 30, 0), "1993-10-31 01:30:00 EDT" },
        { Reading(1993, 10, 31, 1, 59, 59), "1993-10-31 01:59:59 EDT" },
        { Reading(1993, 10, 31, 2, 0, 0), "1993-10-31 02:00:00 EST" },
        { Reading(1993, 10, 31, 2, 30, 0), "1993-10-31 02:30:00 EST" },
        { Reading(2037, 12, 31, 23, 59, 59), "2037-12-31 23:59:59 EST" },
        { Reading(1970, 1, 1, 0, 0, 0), "1970-01-01 00:00:00 EST" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.reading), c.shown);
    EXPECT_EQ(Shown(Reading(1993, 4, 4, 2, 30, 5), "%A, %B %d, at %I:%M:%S%p"), "Sunday, April 04, at 02:30:05am");
}

TEST_F(ClockReading, OutsideTheRangeNothingIsConverted)
{
    for (const DATETIME reading : { Reading(2038, 1, 1), Reading(1969, 12, 31, 23, 59, 59) }) {
        SetClock(reading);
        // The -1 is passed on as it is: each step must accept the failure of the one before.
        LONG seconds = ReadClockSeconds();
        EXPECT_EQ(seconds, -1);
        EXPECT_EQ(SecondsToLocalTime(&seconds), nullptr);
        EXPECT_EQ(Shown(reading), "");
    }
}

// ------------------------------------------------------------ SecondsToLocalTime
TEST(SecondsToLocalTime, Boundaries)
{
    // Counts below 18000 would be local times before 1970, and 17999 is the last of them. INT_MIN
    // must give null too, although five hours less than it does not fit in 32 bits.
    const LONG none[] = { -1, 0, 17999, INT_MIN, -18000 };
    for (LONG seconds : none)
        EXPECT_EQ(SecondsToLocalTime(&seconds), nullptr) << seconds;
    EXPECT_EQ(SecondsToLocalTime(nullptr), nullptr);

    struct Case {
        LONG seconds;
        TimeFields fields;
    };
    // INT_MAX less five hours is January 18, 2038, 22:14:07. The conversion thus reaches further
    // than ReadClockSeconds, which gives -1 from 2038 on.
    const Case cases[] = {
        { 18000, { 0, 0, 0, 1, 0, 70, 4, 0, 0 } },
        { 18000 + 86399, { 59, 59, 23, 1, 0, 70, 4, 0, 0 } },
        { 2145934799, { 59, 59, 23, 31, 11, 137, 4, 364, 0 } },
        // the largest count there is: 2038-01-19 03:14:07 UTC
        { INT_MAX, { 7, 14, 22, 18, 0, 138, 1, 17, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        LONG seconds = c.seconds;
        const TimeFields* f = SecondsToLocalTime(&seconds);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::memcmp(f, &c.fields, sizeof c.fields), 0)
            << f->year << "-" << f->month << "-" << f->dayOfMonth << " " << f->hour << ":" << f->minute << ":"
            << f->second << " wd " << f->weekday << " yd " << f->dayOfYear << " st " << f->daylightState;
    }
}

TEST(SecondsToLocalTime, OneSharedRecord)
{
    LONG first = 18000;
    // 40 days after January 1 is February 10, and 3723 seconds are 01:02:03.
    LONG second = 18000 + 86400 * 40 + 3723;
    TimeFields* a = SecondsToLocalTime(&first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dayOfMonth, 1);
    TimeFields* b = SecondsToLocalTime(&second);
    EXPECT_EQ(a, b);
    // Read through the first pointer, which now shows the second time. A caller that needs the
    // earlier values must copy them before the next conversion.
    EXPECT_EQ(a->month, 1);
    EXPECT_EQ(a->dayOfMonth, 10);
    EXPECT_EQ(a->hour, 1);
    EXPECT_EQ(a->minute, 2);
    EXPECT_EQ(a->second, 3);
    // The direct reading hands out the same record, so it ends the life of converted values as
    // well.
    EXPECT_EQ(ClockReadingToLocalTime(), a);
}

// Runs in a process of its own, so that no earlier test has made the record.
TEST(SecondsToLocalTimeDeathTest, RecordThatCannotBeMadeIsTriedAgain)
{
    // The threadsafe style starts the test program afresh for the child and runs this test alone
    // in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells what went wrong: 1 for a record returned although the allocation failed,
    // 2 for none on the second try, 3 for wrong contents. _Exit ends the child at once, without
    // exit handlers.
    EXPECT_EXIT(
        {
            LONG seconds = 18000;
            failNothrowNew = true;
            const TimeFields* none = SecondsToLocalTime(&seconds);
            failNothrowNew = false;
            if (none != nullptr)
                std::_Exit(1);
            const TimeFields* made = SecondsToLocalTime(&seconds);
            if (made == nullptr)
                std::_Exit(2);
            std::_Exit(made->year == 70 && made->dayOfMonth == 1 && made->hour == 0 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------ past 2037
TEST_F(ClockReading, ReadingShownPastTheConversions)
{
    struct Case {
        DATETIME reading;
        LONG daylightState;
        const char* shown;
    };
    // Nothing is converted to seconds here, so the hour is shown as read: 01:00 on April 1, 2040
    // stays 01:00 and is already EDT, where the conversions would show 02:00. 2100 is no leap
    // year, so its March 1 is day 060; in 2000 it is 061.
    const Case cases[] = {
        { Reading(2038, 1, 19, 3, 14, 8), DST_STANDARD, "Tuesday 2038-01-19 019 03:14:08 EST" },
        { Reading(2100, 2, 28, 12), DST_STANDARD, "Sunday 2100-02-28 059 12:00:00 EST" },
        { Reading(2100, 3, 1, 12), DST_STANDARD, "Monday 2100-03-01 060 12:00:00 EST" },
        { Reading(2000, 3, 1), DST_STANDARD, "Wednesday 2000-03-01 061 00:00:00 EST" },
        { Reading(2040, 7, 4, 9, 5, 1), DST_DAYLIGHT, "Wednesday 2040-07-04 186 09:05:01 EDT" },
        // 2040's rule days are April 1 and October 28
        { Reading(2040, 4, 1, 0, 59, 59), DST_STANDARD, "Sunday 2040-04-01 092 00:59:59 EST" },
        { Reading(2040, 4, 1, 1, 0, 0), DST_DAYLIGHT, "Sunday 2040-04-01 092 01:00:00 EDT" },
        { Reading(2040, 10, 28, 1, 59, 59), DST_DAYLIGHT, "Sunday 2040-10-28 302 01:59:59 EDT" },
        { Reading(2040, 10, 28, 2, 0, 0), DST_STANDARD, "Sunday 2040-10-28 302 02:00:00 EST" },
        { Reading(2107, 12, 31, 23, 59, 59), DST_STANDARD, "Saturday 2107-12-31 365 23:59:59 EST" },
        { Reading(1969, 12, 31, 23, 59, 59), DST_STANDARD, "Wednesday 1969-12-31 365 23:59:59 EST" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        SetClock(c.reading);
        const TimeFields* f = ClockReadingToLocalTime();
        ASSERT_NE(f, nullptr);
        const tm parts = UtcParts(c.reading.year, c.reading.month, c.reading.day);
        EXPECT_EQ(f->weekday, parts.tm_wday);
        EXPECT_EQ(f->dayOfYear, parts.tm_yday);
        EXPECT_EQ(f->year, c.reading.year - 1900);
        EXPECT_EQ(f->month, c.reading.month - 1);
        EXPECT_EQ(f->daylightState, c.daylightState);
        char buffer[150];
        FormatTimeText(buffer, sizeof buffer, "%A %Y-%m-%d %j %H:%M:%S %Z", f);
        EXPECT_STREQ(buffer, c.shown);
    }
}

TEST_F(ClockReading, ImpossibleReadingGivesNoRecord)
{
    // The year 2040 itself is accepted, so the refusal comes from the one bad field. Null here
    // matches the -1 that ReadClockSeconds gives for such fields.
    for (const DATETIME reading : { Reading(2040, 0, 1), Reading(2040, 13, 1), Reading(2040, 1, 0),
             Reading(2040, 1, 1, 24), Reading(2040, 1, 1, 0, 0, 60) }) {
        SetClock(reading);
        EXPECT_EQ(ClockReadingToLocalTime(), nullptr);
    }
}

// ------------------------------------------------------------ lead bytes
TEST(InitLeadByteRanges, SingleByteLocaleGivesAnEmptyList)
{
    UCHAR saved[16];
    std::memcpy(saved, LeadByteRanges, sizeof saved);
    const BOOL savedHave = haveLeadByteRanges;
    // Filled with a lead byte first, so the zeros checked below must come from the call.
    std::memset(LeadByteRanges, 0x81, sizeof LeadByteRanges);
    haveLeadByteRanges = FALSE;

    InitLeadByteRanges(); // the test runs in the C locale
    // TRUE says that the list has been filled in, not that it holds ranges; an empty one means
    // single bytes.
    EXPECT_EQ(haveLeadByteRanges, TRUE);
    const UCHAR empty[16] = {};
    EXPECT_EQ(std::memcmp(LeadByteRanges, empty, sizeof empty), 0);
    char buffer[16];
    const TimeFields sunday = { 0, 0, 0, 4, 3, 93, 0, 93, 0 };
    // 0x82 is a single byte here and %A is read as a directive: 1 byte and the 6 of "Sunday" make
    // 7.
    EXPECT_EQ(FormatTimeText(buffer, sizeof buffer, "\x82%A", &sunday), 7u);

    std::memcpy(LeadByteRanges, saved, sizeof saved);
    haveLeadByteRanges = savedHave;
}

} // namespace
