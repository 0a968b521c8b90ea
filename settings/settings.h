// The clock's five settings: the one process-wide record and its storage in
// the system profile.
#pragma once

#include "pm/pm.h"

inline constexpr ULONG FORMAT_TEXT_SIZE = 151; // 150 characters and the terminator

struct CLOCKSETTINGS {
    POINTL framePos;        // the frame's lower-left corner on the desktop
    LONG foregroundColor;   // colour index of the text
    LONG backgroundColor;   // colour index of the character cells
    ULONG putInBorder;      // non-zero: the frame has the thin border
    char formatText[FORMAT_TEXT_SIZE];
};

extern CLOCKSETTINGS ClockSettings;

// The profile's application name for the settings.
inline constexpr PCSZ SETTINGS_APP = "Zorvik";

void LoadSettings();
void SaveSettings();
