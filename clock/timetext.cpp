// The clock's time text. Start reading at FormatClockText, which runs every
// second: ReadClockSeconds and SecondsToLocalTime feed FormatTimeText, and
// WholeCharacters trims what did not fit. What runs every second is marked
// hot, so that its code lies with the rest of a tick's. The zone rule and
// the name tables are constant: the clock always speaks English and always
// keeps Eastern time, whatever the system itself is set to.
#include "clock/timetext.h"

#include <cstring>
#include <memory>
#include <new>

const ZONERULE ZoneRule = {
    300, "EST",  // standard time, minutes behind UTC
    4, 10,       // start and end months
    1, -1,       // first occurrence in April, last in October
    0, 0,        // of a Sunday
    3600, 7200,  // switch times: 01:00 standard, 02:00 daylight
    3600, "EDT", // daylight time is one hour ahead
};

UCHAR LeadByteRanges[16];
BOOL haveLeadByteRanges = FALSE;

namespace {

struct TIMENAMES {
    const char* abbreviatedWeekday[7];
    const char* fullWeekday[7];
    const char* abbreviatedMonth[12];
    const char* fullMonth[12];
    const char* dateTemplate;
    const char* timeTemplate;
    const char* dateTimeTemplate;
    const char* halfDay[2];
};

const TIMENAMES TimeNames = {
    { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" },
    { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" },
    { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" },
    { "January", "February", "March", "April", "May", "June", "July", "August", "September",
      "October", "November", "December" },
    "%m/%d/%y",
    "%I:%M:%S",
    "%y/%m/%d %I:%M:%S",
    { "am", "pm" },
};

constexpr LONG SecondsPerDay = 86400;
constexpr LONG FirstYear = 1970;
constexpr LONG LastYear = 2037;
constexpr LONG DaysBeforeMonth[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };

// ------------------------------------------------------------------ calendar
// Proleptic Gregorian throughout: within 1970-2037 it is the same as "every
// fourth year", and the clock reading after 2037 (ClockReadingToLocalTime)
// needs 2100 right.
constexpr bool IsLeapYear(long long year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr LONG DayOfYear(long long year, LONG month, LONG day) // month 1-12
{
    return DaysBeforeMonth[month - 1] + (month > 2 && IsLeapYear(year) ? 1 : 0) + day - 1;
}

// Days from 1970-01-01 to the given date (month 1-12); negative before 1970.
constexpr long long DaysFromCivil(long long year, LONG month, LONG day)
{
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfEraYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfEraYear;
    return era * 146097 + dayOfEra - 719468;
}

// Sunday = 0; 1970-01-01 was a Thursday.
constexpr LONG WeekdayOfDays(long long days)
{
    const long long w = (days + 4) % 7;
    return static_cast<LONG>(w < 0 ? w + 7 : w);
}

struct CIVILDATE {
    long long year;
    LONG month; // 1-12
    LONG day;
};

constexpr CIVILDATE CivilFromDays(long long days)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfEraYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfEraYear + 2) / 153;
    const LONG day = static_cast<LONG>(dayOfEraYear - (153 * mp + 2) / 5 + 1);
    const LONG month = static_cast<LONG>(mp < 10 ? mp + 3 : mp - 9);
    return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

// Day of the year of the rule's switch day: the week-th occurrence of weekday
// in month, or for a negative week the last one.
constexpr LONG RuleDay(long long year, LONG month, LONG week, LONG weekday)
{
    if (week < 0) {
        const LONG lastDay = month == 2 ? (IsLeapYear(year) ? 29 : 28)
                                        : (month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31);
        const LONG lastWeekday = WeekdayOfDays(DaysFromCivil(year, month, lastDay));
        return DayOfYear(year, month, lastDay - (lastWeekday - weekday + 7) % 7);
    }
    const LONG firstWeekday = WeekdayOfDays(DaysFromCivil(year, month, 1));
    return DayOfYear(year, month, 1 + (weekday - firstWeekday + 7) % 7 + 7 * (week - 1));
}

[[gnu::hot]] LONG ClassifyDay(long long year, LONG dayOfYear, LONG secondOfDay, BOOL reportAmbiguous)
{
    const LONG startDay = RuleDay(year, ZoneRule.startMonth, ZoneRule.startWeek, ZoneRule.startWeekday);
    const LONG endDay = RuleDay(year, ZoneRule.endMonth, ZoneRule.endWeek, ZoneRule.endWeekday);
    if (dayOfYear > startDay && dayOfYear < endDay)
        return DST_DAYLIGHT;
    if (dayOfYear == startDay) {
        if (secondOfDay >= ZoneRule.startTime + ZoneRule.shift)
            return DST_DAYLIGHT;
        return secondOfDay >= ZoneRule.startTime ? DST_FIRSTHOUR : DST_STANDARD;
    }
    if (dayOfYear == endDay) {
        if (secondOfDay < ZoneRule.endTime - ZoneRule.shift)
            return DST_DAYLIGHT;
        if (secondOfDay < ZoneRule.endTime)
            return reportAmbiguous ? DST_AMBIGUOUS : DST_STANDARD;
    }
    return DST_STANDARD;
}

// A reading with a field no calendar has names no instant; it is refused
// rather than counted, so a broken clock cannot push an index off a table.
bool ReadingIsValid(const DATETIME& dt)
{
    return dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31 && dt.hours <= 23
        && dt.minutes <= 59 && dt.seconds <= 59;
}

// The one record the conversions hand out. A failed allocation leaves it
// unmade, so the next call tries again.
[[gnu::hot]] TimeFields* SharedTimeFields()
{
    static std::unique_ptr<TimeFields> record;
    if (!record)
        record.reset(new (std::nothrow) TimeFields {});
    return record.get();
}

// ------------------------------------------------------------------ formatter
[[gnu::hot]] bool IsLeadByte(UCHAR byte)
{
    if (!haveLeadByteRanges || byte == 0)
        return false;
    for (int i = 0; i < 16; i += 2) {
        const UCHAR first = LeadByteRanges[i];
        const UCHAR last = LeadByteRanges[i + 1];
        if (first == 0 || last == 0)
            return false;
        if (byte >= first && byte <= last)
            return true;
    }
    return false;
}

// Decimal with leading zeros up to `digits`. The fields are trusted to be in
// range; a negative value (never made by the conversions) shows as zero
// rather than as a sign the language does not have.
ULONG FormatNumber(char* out, long long value, int digits)
{
    if (value < 0)
        value = 0;
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < digits)
        reversed[n++] = '0';
    for (int i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return static_cast<ULONG>(n);
}

inline ULONG FormatTwoDigits(char* out, LONG value)
{
    if (value < 0 || value > 99)
        return FormatNumber(out, value, 2);
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return 2;
}

// An index outside its table shows the table's first name instead of reading
// beyond it.
inline LONG TableIndex(LONG value, LONG size)
{
    return value >= 0 && value < size ? value : 0;
}

inline ULONG CopyName(const char*& item, const char* name)
{
    item = name;
    return static_cast<ULONG>(std::strlen(name));
}

// Walks `format` from `*count` on. Returns false when an item did not fit:
// the caller then returns 0. A template ends without a NUL of its own; its
// expansion continues in the caller's text.
[[gnu::hot]] bool ExpandFormat(char* buffer, ULONG limit, ULONG* count, const UCHAR* p, const TimeFields* fields, bool isTemplate)
{
    for (;;) {
        if (*count >= limit)
            return false;
        const UCHAR c = *p;
        if (c == 0) {
            if (!isTemplate)
                buffer[*count] = '\0';
            return true;
        }
        if (IsLeadByte(c)) {
            do {
                // A lead byte whose trail would be the terminator is copied
                // alone as a plain byte: reading on would leave the format
                // text, and dropping it would lose a byte the user typed.
                if (p[1] == 0) {
                    buffer[(*count)++] = static_cast<char>(p[0]);
                    ++p;
                    break;
                }
                if (limit - *count < 3)
                    return false;
                buffer[(*count)++] = static_cast<char>(p[0]);
                buffer[(*count)++] = static_cast<char>(p[1]);
                p += 2;
            } while (IsLeadByte(*p));
            continue;
        }
        if (c != '%') {
            buffer[(*count)++] = static_cast<char>(c);
            ++p;
            continue;
        }

        const UCHAR directive = p[1];
        char digits[24];
        const char* item = digits;
        ULONG length = 0;
        switch (directive) {
        case '%':
            buffer[(*count)++] = '%';
            p += 2;
            continue;
        case 'c':
        case 'x':
        case 'X':
            if (isTemplate) { // templates hold none; treat one as unknown
                ++p;
                continue;
            }
            if (!ExpandFormat(buffer, limit, count,
                    reinterpret_cast<const UCHAR*>(directive == 'c' ? TimeNames.dateTimeTemplate
                            : directive == 'x'                      ? TimeNames.dateTemplate
                                                                    : TimeNames.timeTemplate),
                    fields, true))
                return false;
            p += 2;
            continue;
        case 'a':
            length = CopyName(item, TimeNames.abbreviatedWeekday[TableIndex(fields->weekday, 7)]);
            break;
        case 'A':
            length = CopyName(item, TimeNames.fullWeekday[TableIndex(fields->weekday, 7)]);
            break;
        case 'b':
            length = CopyName(item, TimeNames.abbreviatedMonth[TableIndex(fields->month, 12)]);
            break;
        case 'B':
            length = CopyName(item, TimeNames.fullMonth[TableIndex(fields->month, 12)]);
            break;
        case 'd':
            length = FormatTwoDigits(digits, fields->dayOfMonth);
            break;
        case 'H':
            length = FormatTwoDigits(digits, fields->hour);
            break;
        case 'I': {
            const LONG hour = fields->hour % 12;
            length = FormatTwoDigits(digits, hour == 0 ? 12 : hour);
            break;
        }
        case 'j':
            length = FormatNumber(digits, static_cast<long long>(fields->dayOfYear) + 1, 3);
            break;
        case 'm':
            length = FormatNumber(digits, static_cast<long long>(fields->month) + 1, 2);
            break;
        case 'M':
            length = FormatTwoDigits(digits, fields->minute);
            break;
        case 'p':
            item = TimeNames.halfDay[fields->hour < 12 ? 0 : 1];
            length = 2;
            break;
        case 'S':
            length = FormatTwoDigits(digits, fields->second);
            break;
        case 'U':
            length = FormatNumber(digits, (static_cast<long long>(fields->dayOfYear) + 7 - fields->weekday) / 7, 2);
            break;
        case 'w':
            length = FormatNumber(digits, fields->weekday, 1);
            break;
        case 'W':
            length = FormatNumber(digits,
                (static_cast<long long>(fields->dayOfYear) + 7 - (static_cast<long long>(fields->weekday) + 6) % 7) / 7,
                2);
            break;
        case 'y':
            length = FormatTwoDigits(digits, fields->year % 100);
            break;
        case 'Y':
            length = FormatNumber(digits, static_cast<long long>(fields->year) + 1900, 4);
            break;
        case 'Z':
            length = CopyName(item, fields->daylightState > 0 ? ZoneRule.daylightName : ZoneRule.standardName);
            break;
        default:
            // Not a directive (an unknown letter, a lead byte or the end of
            // the text): the "%" goes, the byte after it is ordinary text.
            ++p;
            continue;
        }
        if (limit - *count <= length)
            return false;
        std::memcpy(buffer + *count, item, length);
        *count += length;
        p += 2;
    }
}

} // namespace

void InitLeadByteRanges()
{
    COUNTRYCODE country = { 0, 0 };
    if (DosQueryDBCSEnv(sizeof LeadByteRanges, &country, reinterpret_cast<PCHAR>(LeadByteRanges)) == NO_ERROR) {
        haveLeadByteRanges = TRUE;
    } else {
        std::memset(LeadByteRanges, 0, sizeof LeadByteRanges);
        haveLeadByteRanges = FALSE;
    }
}

LONG ClassifyDaylight(LONG year, LONG dayOfYear, LONG secondOfDay, BOOL reportAmbiguous)
{
    return ClassifyDay(year, dayOfYear, secondOfDay, reportAmbiguous);
}

LONG ReadClockSeconds(LONG* seconds)
{
    DATETIME dt {};
    DosGetDateTime(&dt);
    LONG result = -1;
    if (ReadingIsValid(dt) && dt.year >= FirstYear && dt.year <= LastYear) {
        const LONG dayOfYear = DayOfYear(dt.year, dt.month, dt.day);
        const LONG secondOfDay = dt.hours * 3600 + dt.minutes * 60 + dt.seconds;
        long long total = DaysFromCivil(dt.year, dt.month, dt.day) * SecondsPerDay + secondOfDay
            + ZoneRule.offsetMinutes * 60LL;
        const LONG state = ClassifyDay(dt.year, dayOfYear, secondOfDay, TRUE);
        if (state == DST_DAYLIGHT || state == DST_AMBIGUOUS)
            total -= ZoneRule.shift;
        result = static_cast<LONG>(total);
    }
    if (seconds != nullptr)
        *seconds = result;
    return result;
}

TimeFields* SecondsToLocalTime(const LONG* seconds)
{
    if (seconds == nullptr || *seconds == -1)
        return nullptr;
    const long long standard = static_cast<long long>(*seconds) - ZoneRule.offsetMinutes * 60LL;
    if (standard < 0)
        return nullptr;
    TimeFields* fields = SharedTimeFields();
    if (fields == nullptr)
        return nullptr;

    long long days = standard / SecondsPerDay;
    LONG secondOfDay = static_cast<LONG>(standard % SecondsPerDay);
    CIVILDATE date = CivilFromDays(days);
    const LONG state = ClassifyDay(date.year, DayOfYear(date.year, date.month, date.day), secondOfDay, FALSE);
    if (state == DST_FIRSTHOUR || state == DST_DAYLIGHT) {
        secondOfDay += ZoneRule.shift;
        if (secondOfDay >= SecondsPerDay) {
            secondOfDay -= SecondsPerDay;
            ++days;
            date = CivilFromDays(days);
        }
    }

    fields->second = secondOfDay % 60;
    fields->minute = secondOfDay / 60 % 60;
    fields->hour = secondOfDay / 3600;
    fields->dayOfMonth = date.day;
    fields->month = date.month - 1;
    fields->year = static_cast<LONG>(date.year - 1900);
    fields->weekday = WeekdayOfDays(days);
    fields->dayOfYear = DayOfYear(date.year, date.month, date.day);
    fields->daylightState = state;
    return fields;
}

TimeFields* ClockReadingToLocalTime()
{
    DATETIME dt {};
    DosGetDateTime(&dt);
    if (!ReadingIsValid(dt))
        return nullptr;
    TimeFields* fields = SharedTimeFields();
    if (fields == nullptr)
        return nullptr;

    const LONG dayOfYear = DayOfYear(dt.year, dt.month, dt.day);
    const LONG secondOfDay = dt.hours * 3600 + dt.minutes * 60 + dt.seconds;
    // The wall time is read as the conversions would show it: on the start
    // day the skipped hour and the one after it both count as daylight time,
    // on the end day the repeated hour still counts as daylight time.
    LONG state = DST_STANDARD;
    const LONG startDay = RuleDay(dt.year, ZoneRule.startMonth, ZoneRule.startWeek, ZoneRule.startWeekday);
    const LONG endDay = RuleDay(dt.year, ZoneRule.endMonth, ZoneRule.endWeek, ZoneRule.endWeekday);
    if (dayOfYear > startDay && dayOfYear < endDay)
        state = DST_DAYLIGHT;
    else if (dayOfYear == startDay)
        state = secondOfDay < ZoneRule.startTime ? DST_STANDARD : DST_DAYLIGHT;
    else if (dayOfYear == endDay)
        state = secondOfDay < ZoneRule.endTime ? DST_DAYLIGHT : DST_STANDARD;

    fields->second = dt.seconds;
    fields->minute = dt.minutes;
    fields->hour = dt.hours;
    fields->dayOfMonth = dt.day;
    fields->month = dt.month - 1;
    fields->year = dt.year - 1900;
    fields->weekday = WeekdayOfDays(DaysFromCivil(dt.year, dt.month, dt.day));
    fields->dayOfYear = dayOfYear;
    fields->daylightState = state;
    return fields;
}

ULONG FormatTimeText(char* buffer, ULONG limit, const char* format, const TimeFields* fields)
{
    if (buffer == nullptr || limit == 0)
        return 0;
    // No record (a clock date the conversions cannot express) or no format:
    // an empty text, so a caller reading the buffer as a string still finds
    // its end.
    if (format == nullptr || fields == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    ULONG count = 0;
    if (!ExpandFormat(buffer, limit, &count, reinterpret_cast<const UCHAR*>(format), fields, false))
        return 0;
    return count;
}

ULONG WholeCharacters(const char* text, ULONG length)
{
    if (haveLeadByteRanges && LeadByteRanges[0] != 0) {
        ULONG i = 0;
        while (i < length) {
            const ULONG size = IsLeadByte(static_cast<UCHAR>(text[i])) ? 2 : 1;
            if (i + size > length)
                break;
            i += size;
        }
        return i;
    }
    // UTF-8: step back over a trailing sequence that is not complete.
    ULONG start = length;
    while (start > 0 && (static_cast<UCHAR>(text[start - 1]) & 0xC0) == 0x80 && length - start < 3)
        --start;
    if (start == 0)
        return length;
    const auto lead = static_cast<UCHAR>(text[start - 1]);
    const ULONG need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return need > 1 && length - (start - 1) < need ? start - 1 : length;
}

[[gnu::hot]] ULONG FormatClockText(char* text, const char* format)
{
    LONG seconds = ReadClockSeconds();
    TimeFields* fields = SecondsToLocalTime(&seconds);
    if (!fields)
        fields = ClockReadingToLocalTime(); // a date the conversions cannot express
    std::memset(text, 0, CLOCK_TEXT_LIMIT);
    if (!fields)
        return 0;
    const ULONG written = FormatTimeText(text, CLOCK_TEXT_LIMIT, format, fields);
    if (written > 0)
        return written;
    // Nothing fitted as a whole, or the text is empty: show what was written.
    return WholeCharacters(text, static_cast<ULONG>(strnlen(text, CLOCK_TEXT_LIMIT)));
}
