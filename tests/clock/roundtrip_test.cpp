// Every hour of the clock's range through both conversions: the reading comes
// back unchanged except in the hour the rule skips.
#include "clock/timetext.h"

#include <gtest/gtest.h>

#include <ctime>
#include <iterator>

#include "pm/runtime.h"
#include "support/calendar.h"

namespace {

using zorvik_test::Utc;
using zorvik_test::UtcParts;

class RoundTrip : public testing::Test {
protected:
    void SetUp() override
    {
        pm::SetDateTimeSource([this] { return reading; });
    }
    void TearDown() override { pm::SetDateTimeSource({}); }

    void SetReading(const tm& t)
    {
        reading = {};
        reading.year = static_cast<USHORT>(t.tm_year + 1900);
        reading.month = static_cast<UCHAR>(t.tm_mon + 1);
        reading.day = static_cast<UCHAR>(t.tm_mday);
        reading.hours = static_cast<UCHAR>(t.tm_hour);
        reading.minutes = static_cast<UCHAR>(t.tm_min);
        reading.seconds = static_cast<UCHAR>(t.tm_sec);
    }

    DATETIME reading {};
};

// The rule's days found with the C library's calendar, independently of the
// clock's own.
struct SwitchDays {
    int start; // day of the year of the first Sunday of April
    int end;   // and of the last Sunday of October
};

SwitchDays SwitchDaysOf(int year)
{
    SwitchDays days { -1, -1 };
    for (int mday = 1; mday <= 31; ++mday) {
        for (int month : { 3, 9 }) {
            const tm t = UtcParts(year, month + 1, mday);
            if (t.tm_wday != 0 || t.tm_mon != month)
                continue;
            if (month == 3 && days.start < 0)
                days.start = t.tm_yday;
            if (month == 9)
                days.end = t.tm_yday;
        }
    }
    return days;
}

// Each hour is read at its first second, inside it and at its last second, so
// a switch that comes a second early or late shows too.
TEST_F(RoundTrip, EveryHourComesBackButTheSkippedOne)
{
    static const int secondsIntoTheHour[] = { 0, 30 * 60 + 15, 3599 };
    int skipped = 0;
    int year = 0;
    SwitchDays days {};
    for (time_t hour = Utc(1970, 1, 1, 0, 0, 0); hour <= Utc(2037, 12, 31, 23, 0, 0); hour += 3600) {
        for (const int into : secondsIntoTheHour) {
            const time_t t = hour + into;
            tm clock {};
            gmtime_r(&t, &clock);
            if (clock.tm_year + 1900 != year) {
                year = clock.tm_year + 1900;
                days = SwitchDaysOf(year);
                ASSERT_GE(days.start, 0);
                ASSERT_GE(days.end, 0);
            }
            SetReading(clock);

            tm expected = clock;
            LONG state = DST_STANDARD;
            if (clock.tm_yday > days.start && clock.tm_yday < days.end) {
                state = DST_DAYLIGHT;
            } else if (clock.tm_yday == days.start) {
                if (clock.tm_hour == 1) {
                    expected.tm_hour = 2; // the hour that does not exist is shown one later
                    ++skipped;
                }
                state = clock.tm_hour == 0 ? DST_STANDARD : clock.tm_hour <= 2 ? DST_FIRSTHOUR : DST_DAYLIGHT;
            } else if (clock.tm_yday == days.end) {
                state = clock.tm_hour < 2 ? DST_DAYLIGHT : DST_STANDARD;
            }

            LONG seconds = ReadClockSeconds();
            const TimeFields* f = SecondsToLocalTime(&seconds);
            ASSERT_NE(f, nullptr) << t;
            const TimeFields want = { expected.tm_sec, expected.tm_min, expected.tm_hour, expected.tm_mday,
                expected.tm_mon, expected.tm_year, expected.tm_wday, expected.tm_yday, state };
            ASSERT_TRUE(f->second == want.second && f->minute == want.minute && f->hour == want.hour
                && f->dayOfMonth == want.dayOfMonth && f->month == want.month && f->year == want.year
                && f->weekday == want.weekday && f->dayOfYear == want.dayOfYear
                && f->daylightState == want.daylightState)
                << "reading " << year << "-" << clock.tm_mon + 1 << "-" << clock.tm_mday << " " << clock.tm_hour
                << ":" << clock.tm_min << ":" << clock.tm_sec << ": got " << f->year + 1900 << "-" << f->month + 1 << "-" << f->dayOfMonth << " " << f->hour << ":"
                << f->minute << ":" << f->second << " wd " << f->weekday << " yd " << f->dayOfYear << " state "
                << f->daylightState;
        }
    }
    EXPECT_EQ(skipped, 68 * static_cast<int>(std::size(secondsIntoTheHour))); // one hour in each year
}

// The record made straight from the reading says what the conversions say,
// wherever both can speak (the skipped hour aside).
TEST_F(RoundTrip, ReadingRecordAgreesWithTheConversions)
{
    for (time_t t = Utc(1992, 1, 1, 0, 0, 59); t <= Utc(1993, 12, 31, 23, 0, 59); t += 1800) {
        tm clock {};
        gmtime_r(&t, &clock);
        SetReading(clock);
        LONG seconds = ReadClockSeconds();
        const TimeFields* f = SecondsToLocalTime(&seconds);
        ASSERT_NE(f, nullptr);
        const TimeFields converted = *f;
        if (converted.hour != clock.tm_hour)
            continue;
        const TimeFields* r = ClockReadingToLocalTime();
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->second == converted.second && r->minute == converted.minute && r->hour == converted.hour
            && r->dayOfMonth == converted.dayOfMonth && r->month == converted.month && r->year == converted.year
            && r->weekday == converted.weekday && r->dayOfYear == converted.dayOfYear)
            << t;
        ASSERT_EQ(r->daylightState > 0, converted.daylightState > 0) << t;
    }
}

} // namespace
