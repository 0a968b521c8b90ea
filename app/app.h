// Start-up, the message loop, the restart and the end of the program.
#pragma once

#include "pm/pm.h"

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

int RunApp(int argc, char** argv, char** envp);
HSWITCH SetTitleAndSwitchEntry(HAB hab, HWND hwndFrame, PSZ buffer);
[[noreturn]] void EndOrRestart(BOOL restart, HMQ hmq, HWND hwndFrame);

// What the runtime prepares once per process before the first RunApp: the
// program's resources and the lead-byte table of the locale.
void PrepareProgram();
