// Control-program services: the wall clock, the end of the process and the
// double-byte environment of the current locale.
#include <clocale>
#include <cstring>
#include <ctime>
#include <functional>
#include <langinfo.h>
#include <string>
#include <string_view>

#include "local_time.h"
#include "pm/backend.h"
#include "pm/runtime.h"
#include "trace.h"

namespace pm {
namespace {

// Being a function-local static, the holder is built on first use, so a setter may run during
// static initialisation. An empty function means that no source is set.
std::function<DATETIME()>& DateTimeSource()
{
    static std::function<DATETIME()> source;
    return source;
}

[[gnu::hot]] DATETIME SystemDateTime()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    LocalTime(now.tv_sec, local);
    DATETIME dt {};
    dt.hours = static_cast<UCHAR>(local.tm_hour);
    dt.minutes = static_cast<UCHAR>(local.tm_min);
    // A leap second, which tm_sec gives as 60, is held at 59.
    dt.seconds = static_cast<UCHAR>(local.tm_sec > 59 ? 59 : local.tm_sec);
    dt.hundredths = static_cast<UCHAR>(now.tv_nsec / 10'000'000);
    dt.day = static_cast<UCHAR>(local.tm_mday);
    dt.month = static_cast<UCHAR>(local.tm_mon + 1);
    dt.year = static_cast<USHORT>(local.tm_year + 1900);
    // tm_gmtoff counts seconds east of UTC, while this field counts minutes west: an offset of
    // 3600 gives -60, one of -18000 gives 300.
    dt.timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);
    dt.weekday = static_cast<UCHAR>(local.tm_wday);
    return dt;
}

// Dropping hyphens and underscores lets one table entry match several spellings: "Shift_JIS" and
// "shift-jis" both become "SHIFTJIS".
std::string Upper(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (c != '-' && c != '_')
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return out;
}

} // namespace

// Keeps the last full conversion and, within the same minute, only adds to its seconds. The
// statics are unguarded, so calls must not overlap.
[[gnu::hot]] void LocalTime(std::time_t t, std::tm& local)
{
    static std::time_t known = 0;
    static std::tm knownLocal {};
    static bool have = false;
    const std::time_t later = t - known;
    // With 50 seconds in the kept time, up to 9 seconds later reuses it; at 10 the minute turns
    // and everything is converted anew. A clock set back gives a negative difference and is
    // converted too.
    if (have && later >= 0 && later < 60 - knownLocal.tm_sec) {
        local = knownLocal;
        local.tm_sec += static_cast<int>(later);
        return;
    }
    localtime_r(&t, &local);
    known = t;
    knownLocal = local;
    have = true;
}

void SetDateTimeSource(std::function<DATETIME()> source) { DateTimeSource() = std::move(source); }

} // namespace pm

[[gnu::hot]] APIRET DosGetDateTime(DATETIME* dateTime)
{
    if (dateTime == nullptr)
        return ERROR_INVALID_PARAMETER;
    // A source that was set wins over the backend's clock, and the system clock is read only when
    // neither is there.
    if (auto& source = pm::DateTimeSource())
        *dateTime = source();
    else if (auto* backend = pm::CurrentBackend(); backend && backend->wallClock())
        *dateTime = *backend->wallClock();
    else
        *dateTime = pm::SystemDateTime();
    return NO_ERROR;
}

void DosExit(ULONG action, ULONG result)
{
    pm::ApiCall api("DosExit");
    (void)action; // the program has one thread: ending it ends the process
    // Throwing unwinds the stack, so destructors of the callers run before the process ends; a
    // handler that swallows this would keep the program running.
    throw pm::ProcessExit { static_cast<int>(result) };
}

APIRET DosQueryDBCSEnv(ULONG bufferLength, const COUNTRYCODE* country, PCHAR buffer)
{
    if (buffer == nullptr || bufferLength < 2 || country == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Cleared before the country is checked, so a refused country still leaves an empty list.
    std::memset(buffer, 0, bufferLength);
    // Only the current locale is known here; other countries and code pages
    // are not served.
    if (country->country != 0 || country->codepage != 0)
        return ERROR_INVALID_PARAMETER;
    // This follows the locale set with setlocale; until then it is the "C" locale's charset.
    const char* codeset = nl_langinfo(CODESET);
    const std::string name = pm::Upper(codeset ? codeset : "");
    struct Ranges {
        std::string_view codeset;
        unsigned char bytes[4];
    };
    static constexpr Ranges table[] = {
        { "SHIFTJIS", { 0x81, 0x9F, 0xE0, 0xFC } },
        { "SJIS", { 0x81, 0x9F, 0xE0, 0xFC } },
        { "CP932", { 0x81, 0x9F, 0xE0, 0xFC } },
        { "GBK", { 0x81, 0xFE, 0, 0 } },
        { "CP936", { 0x81, 0xFE, 0, 0 } },
        { "GB18030", { 0x81, 0xFE, 0, 0 } },
        { "BIG5", { 0x81, 0xFE, 0, 0 } },
        { "BIG5HKSCS", { 0x81, 0xFE, 0, 0 } },
        { "CP950", { 0x81, 0xFE, 0, 0 } },
        { "EUCKR", { 0xA1, 0xFE, 0, 0 } },
        { "CP949", { 0x81, 0xFE, 0, 0 } },
        { "UHC", { 0x81, 0xFE, 0, 0 } },
    };
    for (const auto& entry : table) {
        if (entry.codeset == name) {
            // pairs, each only with room for the zero pair that closes the list
            ULONG pos = 0;
            // With Shift-JIS, 6 bytes hold both pairs and the closing zeros, 4 bytes only the
            // first pair, and 2 bytes none; each case returns NO_ERROR.
            for (int i = 0; i < 4 && entry.bytes[i] != 0 && pos + 4 <= bufferLength; i += 2, pos += 2) {
                buffer[pos] = static_cast<char>(entry.bytes[i]);
                buffer[pos + 1] = static_cast<char>(entry.bytes[i + 1]);
            }
            return NO_ERROR;
        }
    }
    return NO_ERROR; // UTF-8 and single-byte charsets: no lead bytes
}
