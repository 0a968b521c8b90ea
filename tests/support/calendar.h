// The C library's calendar, for checks that must not lean on the clock's
// own: seconds since 1970 for a UTC date and time, and back to its parts.
// Out-of-range fields carry over as timegm carries them (April 31 is May 1).
#pragma once

#include <ctime>

namespace zorvik_test {

inline time_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

// The parts of a second since 1970, weekday and day of the year included.
inline tm UtcParts(time_t seconds)
{
    tm parts {};
    gmtime_r(&seconds, &parts);
    return parts;
}

inline tm UtcParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return UtcParts(Utc(year, month, day, hour, minute, second));
}

} // namespace zorvik_test
