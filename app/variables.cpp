// Every process-wide variable of the program, and the one place that gives
// them their start values: a first start of the program sees exactly these.
#include "app/zorvik.h"

#include <cstring>

APPCONTEXT AppContext;
char titleText[TITLE_SIZE];
CLOCKSETTINGS ClockSettings;
BOOL resizePending;
LONG fittedTextWidth;
LONG drawnTextWidth;
LONG savedForeground;
LONG savedBackground;

namespace {

constexpr CLOCKSETTINGS DEFAULT_SETTINGS = {
    { 0, 0 },
    CLR_BLACK,
    CLR_WHITE,
    0,
    "%A, %B %d, at %I:%M:%S%p",
};

// The profile application name of the position until the string table's
// title has been loaded.
constexpr char DEFAULT_TITLE[] = "Zorvik";

} // namespace

void ResetProgramVariables()
{
    AppContext = {};
    std::memset(titleText, 0, sizeof titleText);
    std::memcpy(titleText, DEFAULT_TITLE, sizeof DEFAULT_TITLE);
    ClockSettings = DEFAULT_SETTINGS;
    resizePending = FALSE;
    fittedTextWidth = 0;
    drawnTextWidth = 0;
    savedForeground = 0;
    savedBackground = 0;
}

namespace {

// Nothing reads the variables before the process's entry runs.
const bool variablesReady = (ResetProgramVariables(), true);

} // namespace
