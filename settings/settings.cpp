// LoadSettings and SaveSettings move ClockSettings to and from the system
// profile, one key per setting, each value the field's raw bytes.
#include <cstring>

#include "app/zorvik.h"

namespace {

// A stored number whose length is not the field's would leave part of the
// old value behind: such a value is passed over and the field keeps its own.
void QueryLong(PCSZ key, LONG* field)
{
    LONG value = *field;
    ULONG length = sizeof value;
    if (PrfQueryProfileData(HINI_SYSTEMPROFILE, SETTINGS_APP, key, &value, &length) && length == sizeof value)
        *field = value;
}

} // namespace

void LoadSettings()
{
    QueryLong("FOREGROUND", &ClockSettings.foregroundColor);
    QueryLong("BACKGROUND", &ClockSettings.backgroundColor);
    LONG border = static_cast<LONG>(ClockSettings.putInBorder);
    QueryLong("PUTINBORDER", &border);
    ClockSettings.putInBorder = static_cast<ULONG>(border);

    // The format is read into a clean buffer, so a short value brings no tail
    // of the old format with it, and the field always ends in a terminator
    // even when the stored value has none.
    char format[FORMAT_TEXT_SIZE] = {};
    ULONG length = sizeof format;
    if (PrfQueryProfileData(HINI_SYSTEMPROFILE, SETTINGS_APP, "SELECTINFO", format, &length)) {
        format[FORMAT_TEXT_SIZE - 1] = '\0';
        std::memcpy(ClockSettings.formatText, format, sizeof format);
    }
}

void SaveSettings()
{
    PrfWriteProfileData(HINI_SYSTEMPROFILE, SETTINGS_APP, "POSITION", &ClockSettings.framePos, 8);
    PrfWriteProfileData(HINI_SYSTEMPROFILE, SETTINGS_APP, "FOREGROUND", &ClockSettings.foregroundColor, 4);
    PrfWriteProfileData(HINI_SYSTEMPROFILE, SETTINGS_APP, "BACKGROUND", &ClockSettings.backgroundColor, 4);
    PrfWriteProfileData(HINI_SYSTEMPROFILE, SETTINGS_APP, "PUTINBORDER", &ClockSettings.putInBorder, 4);
    PrfWriteProfileData(HINI_SYSTEMPROFILE, SETTINGS_APP, "SELECTINFO", ClockSettings.formatText, FORMAT_TEXT_SIZE);
}
