// The clock's time text: one fixed zone rule, the conversions between the
// system clock's reading and seconds since 1970, the formatter of the user's
// format language, and the text the clock shows. Pure functions over constant
// tables, except for the one shared TimeFields record, the lead-byte table
// filled at start-up and the system clock that FormatClockText reads.
#pragma once

#include "pm/pm.h"

struct TimeFields {
    LONG second;        // 0-59
    LONG minute;        // 0-59
    LONG hour;          // 0-23
    LONG dayOfMonth;    // 1-31
    LONG month;         // 0-11, January = 0
    LONG year;          // years since 1900
    LONG weekday;       // 0-6, Sunday = 0
    LONG dayOfYear;     // 0-365, January 1 = 0
    LONG daylightState; // 0 standard, 1 first daylight hour of the start day, 2 daylight, 4 input only: rule decides
};

struct ZONERULE {
    LONG offsetMinutes;
    char standardName[4];
    LONG startMonth;
    LONG endMonth;
    LONG startWeek;
    LONG endWeek;
    LONG startWeekday;
    LONG endWeekday;
    LONG startTime;
    LONG endTime;
    LONG shift;
    char daylightName[4];
};
extern const ZONERULE ZoneRule;

// ClassifyDaylight results
inline constexpr LONG DST_STANDARD = 0;
inline constexpr LONG DST_FIRSTHOUR = 1;
inline constexpr LONG DST_DAYLIGHT = 2;
inline constexpr LONG DST_AMBIGUOUS = 3;

// Up to eight (first, last) pairs of lead-byte values, ending at the first pair
// with a zero byte. haveLeadByteRanges is FALSE when the query failed.
extern UCHAR LeadByteRanges[16];
extern BOOL haveLeadByteRanges;
// Fills LeadByteRanges from DosQueryDBCSEnv; called once at process start.
void InitLeadByteRanges();

// Seconds since 1970-01-01 00:00:00 UTC for the system clock's reading, or -1
// outside 1970-2037. The value is stored through `seconds` too when given.
LONG ReadClockSeconds(LONG* seconds = nullptr);
// The shared record filled for that instant, or nullptr for -1, instants before
// 1970-01-01 00:00:00 standard time, or when the record cannot be made.
TimeFields* SecondsToLocalTime(const LONG* seconds);
// year is the full year (1970-2037), dayOfYear 0-365, secondOfDay 0-86399 in
// standard time. Returns DST_STANDARD, DST_FIRSTHOUR, DST_DAYLIGHT or, only
// when reportAmbiguous, DST_AMBIGUOUS.
LONG ClassifyDaylight(LONG year, LONG dayOfYear, LONG secondOfDay, BOOL reportAmbiguous);
// Expands `format` for `fields` into `buffer`; the character count without the
// terminating NUL, or 0 when the output and its NUL do not fit in `limit`
// bytes (then the buffer holds no terminator). Nothing is written at or beyond
// buffer[limit].
ULONG FormatTimeText(char* buffer, ULONG limit, const char* format, const TimeFields* fields);

// For a system date that the conversions cannot express (after 2037, or
// before 1970): the shared record filled straight from the clock's reading,
// with the zone rule's daylight state for its date and time. nullptr for a
// reading no calendar has, or when the record cannot be made.
TimeFields* ClockReadingToLocalTime();

// The clock's text buffers hold this many bytes, the terminator included.
inline constexpr ULONG CLOCK_TEXT_LIMIT = 150;

// The length of the longest prefix of text[0..length) that ends on a whole
// character: a double-byte character (by the lead-byte table) or a UTF-8
// sequence cut by the limit is dropped rather than shown as a broken glyph.
ULONG WholeCharacters(const char* text, ULONG length);

// Formats the current local time in `format` into text (at least
// CLOCK_TEXT_LIMIT bytes) and returns the number of bytes to show: all of
// them, or, when the text does not fit, the longest prefix of whole
// characters that the formatter wrote.
ULONG FormatClockText(char* text, const char* format);
