// Zorvik's one header: the ids, the process-wide variables and the
// procedures that the program's folders call across.
//
// app/ starts and ends the program (RunApp in app.cpp; every variable below
// is defined in variables.cpp). clock/ is the clock window, its drag and its
// time text (timetext.h, a module of its own). dialogs/ holds one dialog
// procedure a file, settings/ moves ClockSettings to and from the profile,
// resources/ keeps the tables and their ids (resources.h).
#pragma once

#include "pm/pm.h"

// ------------------------------------------------------------ the program

struct APPCONTEXT {
    HAB hab;
    HMQ hmq;
    HWND hwndFrame;
    HWND hwndClient;
};

extern APPCONTEXT AppContext;

// The title word: the frame's text, the task-list title and the profile
// application name of the position.
inline constexpr ULONG TITLE_SIZE = 64;
extern char titleText[TITLE_SIZE];

// Puts every variable declared here back to the value the program starts
// with; the process's load does it once.
void ResetProgramVariables();

HSWITCH SetTitleAndSwitchEntry(HAB hab, HWND hwndFrame, PSZ buffer);
[[noreturn]] void EndOrRestart(BOOL restart, HMQ hmq, HWND hwndFrame);

// ------------------------------------------------------------ the settings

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

// ------------------------------------------------------------ the clock window

inline constexpr PCSZ CLOCK_CLASS = "TimeLine";
inline constexpr ULONG TID_CLOCK = 15;
inline constexpr LONG TEXT_HEIGHT_MARGIN = 3;

// Set when a new format has been accepted; the next drawing refits the frame.
extern BOOL resizePending;
// The width of the text that the frame was last fitted to, and of the text
// drawn last: a tick draws over the old text without erasing, so a day or
// month name that changes the width needs a bigger frame or a clean ground.
extern LONG fittedTextWidth;
extern LONG drawnTextWidth;

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
LONG DrawTimeText(HWND hwnd, HPS hps);
BOOL SizeAndPlaceFrame(HWND hwnd);
// Lets the user drag an outline of the frame; TRUE with its new lower-left
// corner in pos[0], pos[1] when the drag was completed.
BOOL TrackFrameMove(HWND hwndFrame, LONG* pos);

// ------------------------------------------------------------ the dialogs

MRESULT MenuDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT InfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The display-format dialog: edits ClockSettings.formatText.
MRESULT FormatDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The Colours dialog, and the cell (row low, column high) of the palette that
// shows a colour index.
MRESULT ColorsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG ColorToCell(LONG color);
// The two colours as they were when "Colors..." was pressed: "~Cancel" puts
// them back.
extern LONG savedForeground;
extern LONG savedBackground;
