// The program's process-wide variables: one call puts every one of them back
// to its start value, so each scenario test sees a first start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/zorvik.h"

namespace {

// Takes copies of the process-wide variables before and after they are all changed, and checks
// that a reset makes the two agree. The copies hold values, so later writes to the globals do not
// reach them.
struct Snapshot {
    APPCONTEXT context;
    std::string title;
    CLOCKSETTINGS settings;
    BOOL resize;
    LONG fitted, drawn, savedFg, savedBg;
};

Snapshot Take()
{
    // Filled by position: the order must follow the members of Snapshot.
    return { AppContext, titleText, ClockSettings, resizePending, fittedTextWidth, drawnTextWidth, savedForeground,
        savedBackground };
}

TEST(ResetProgramVariables, PutsBackEveryVariableAChangedRunLeftBehind)
{
    // Clears what earlier tests in the process may have left, so the first copy is a true start.
    ResetProgramVariables();
    const Snapshot start = Take();
    EXPECT_EQ(start.title, "Zorvik");
    EXPECT_EQ(start.settings.foregroundColor, CLR_BLACK);
    EXPECT_EQ(start.settings.backgroundColor, CLR_WHITE);
    EXPECT_STREQ(start.settings.formatText, "%A, %B %d, at %I:%M:%S%p");

    // Every value must differ from its start value, or its check below proves nothing.
    AppContext = { 1, 2, 3, 4 };
    std::strcpy(titleText, "Other title");
    ClockSettings.framePos = { 5, 6 };
    ClockSettings.foregroundColor = CLR_RED;
    ClockSettings.backgroundColor = CLR_BLUE;
    ClockSettings.putInBorder = 1;
    std::strcpy(ClockSettings.formatText, "%H");
    resizePending = TRUE;
    fittedTextWidth = 700;
    drawnTextWidth = 800;
    savedForeground = CLR_GREEN;
    savedBackground = CLR_PINK;

    ResetProgramVariables();
    const Snapshot after = Take();
    EXPECT_EQ(after.context.hab, start.context.hab);
    EXPECT_EQ(after.context.hmq, start.context.hmq);
    EXPECT_EQ(after.context.hwndFrame, start.context.hwndFrame);
    EXPECT_EQ(after.context.hwndClient, start.context.hwndClient);
    EXPECT_EQ(after.title, start.title);
    // Compares all bytes, including the format buffer beyond its terminator.
    EXPECT_EQ(std::memcmp(&after.settings, &start.settings, sizeof start.settings), 0);
    EXPECT_EQ(after.resize, start.resize);
    EXPECT_EQ(after.fitted, start.fitted);
    EXPECT_EQ(after.drawn, start.drawn);
    EXPECT_EQ(after.savedFg, start.savedFg);
    EXPECT_EQ(after.savedBg, start.savedBg);
}

} // namespace
