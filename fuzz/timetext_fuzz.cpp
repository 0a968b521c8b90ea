// The formatter under the user's formats and every clock reading.
// Input: a mode byte, two bytes of buffer limit, twelve bytes of time, then
// the format (up to its first NUL). Mode bit 0 turns on a double-byte
// lead-byte table; bit 1 takes the time as a raw system clock reading and
// formats it the way the clock window does, otherwise as a record of fields
// in their ranges handed straight to FormatTimeText.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "clock/timetext.h"
#include "pm/runtime.h"

namespace {

// Two ranges, as a Shift-JIS system reports them.
constexpr UCHAR DoubleByteRanges[16] = { 0x81, 0x9F, 0xE0, 0xFC };

TimeFields FieldsFrom(const std::uint8_t* t)
{
    TimeFields f {};
    f.second = t[0] % 60;
    f.minute = t[1] % 60;
    f.hour = t[2] % 24;
    f.dayOfMonth = t[3] % 31 + 1;
    f.month = t[4] % 12;
    f.year = static_cast<LONG>(t[5] | t[6] << 8) - 1900; // a DATETIME's whole range
    f.weekday = t[7] % 7;
    f.dayOfYear = (t[8] | t[9] << 8) % 366;
    f.daylightState = t[10] % 3;
    return f;
}

DATETIME ReadingFrom(const std::uint8_t* t)
{
    DATETIME dt {};
    dt.hours = t[0];
    dt.minutes = t[1];
    dt.seconds = t[2];
    dt.hundredths = t[3];
    dt.day = t[4];
    dt.month = t[5];
    dt.year = static_cast<USHORT>(t[6] | t[7] << 8);
    dt.timezone = static_cast<SHORT>(t[8] | t[9] << 8);
    dt.weekday = t[10];
    return dt;
}

// What is cut is at most the one character that the end of the text broke:
// with lead bytes, a lone lead byte, which a second look keeps; in UTF-8, a
// lead byte and the continuation bytes after it.
void CheckWholeCharacters(const char* text, ULONG length)
{
    const ULONG whole = WholeCharacters(text, length);
    FUZZ_REQUIRE(whole <= length);
    if (haveLeadByteRanges) {
        FUZZ_REQUIRE(length - whole <= 1);
        FUZZ_REQUIRE(WholeCharacters(text, whole) == whole);
        return;
    }
    FUZZ_REQUIRE(length - whole <= 3);
    if (whole < length) {
        FUZZ_REQUIRE(static_cast<UCHAR>(text[whole]) >= 0xC0);
        for (ULONG i = whole + 1; i < length; ++i)
            FUZZ_REQUIRE((static_cast<UCHAR>(text[i]) & 0xC0) == 0x80);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t header = 15;
    if (size < header)
        return 0;
    const std::uint8_t mode = data[0];
    const ULONG limit = (data[1] | data[2] << 8) % 512;
    const std::uint8_t* time = data + 3;
    const std::string format(reinterpret_cast<const char*>(data + header),
        strnlen(reinterpret_cast<const char*>(data + header), size - header));

    haveLeadByteRanges = (mode & 1) != 0;
    std::memcpy(LeadByteRanges, DoubleByteRanges, sizeof LeadByteRanges);
    if (!haveLeadByteRanges)
        std::memset(LeadByteRanges, 0, sizeof LeadByteRanges);

    if (mode & 2) {
        const DATETIME reading = ReadingFrom(time);
        pm::SetDateTimeSource([reading] { return reading; });
        std::vector<char> text(CLOCK_TEXT_LIMIT);
        const ULONG shown = FormatClockText(text.data(), format.c_str());
        pm::SetDateTimeSource({});
        FUZZ_REQUIRE(shown <= CLOCK_TEXT_LIMIT); // the callers take the count, not a NUL
        FUZZ_REQUIRE(shown <= strnlen(text.data(), CLOCK_TEXT_LIMIT));
        CheckWholeCharacters(text.data(), shown);
        return 0;
    }

    const TimeFields fields = FieldsFrom(time);
    // Exactly limit bytes, so that a write past them is the sanitizer's to see.
    std::vector<char> buffer(limit);
    const ULONG count = FormatTimeText(buffer.data(), limit, format.c_str(), &fields);
    if (count > 0) {
        FUZZ_REQUIRE(count < limit);
        FUZZ_REQUIRE(buffer[count] == '\0');
        FUZZ_REQUIRE(std::strlen(buffer.data()) == count);
        CheckWholeCharacters(buffer.data(), count);
    }
    return 0;
}
