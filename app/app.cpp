// RunApp is the program's main function; EndOrRestart is how its life ends.
// Start reading at RunApp.
#include "app/app.h"

#include <cstring>

#include "app/zorvik.h"
#include "clock/timetext.h"
#include "pm/dialog.h"
#include "pm/runtime.h"
#include "resources/resources.h"

pm::ProgramIdentity ProgramNames()
{
    // name, class, config folder, cache folder
    return pm::ProgramIdentity { "zorvik", "Zorvik", "zorvik", "zorvik" };
}

void PrepareProgram()
{
    pm::SetProgramStrings(ProgramStringTable());
    pm::SetProgramDialogs(ProgramDialogTable());
    pm::SetProgramBinaries(ProgramBinaryTable());
    pm::SetProgramIcon(PTR_APP);
    InitLeadByteRanges();
}

int RunApp(int, char**, char**)
{
    AppContext.hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(AppContext.hab, 0);

    LoadSettings();
    ULONG frameFlags = ClockSettings.putInBorder ? FCF_BORDER : 0;

    WinRegisterClass(AppContext.hab, CLOCK_CLASS, ClientWndProc, 0, 0);
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &frameFlags, CLOCK_CLASS, nullptr, 0, NULLHANDLE, 0,
        &AppContext.hwndClient);

    SetTitleAndSwitchEntry(AppContext.hab, hwndFrame, titleText);
    AppContext.hwndFrame = hwndFrame;
    AppContext.hmq = hmq;

    QMSG qmsg;
    while (WinGetMsg(AppContext.hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(AppContext.hab, &qmsg);

    EndOrRestart(FALSE, hmq, hwndFrame);
}

HSWITCH SetTitleAndSwitchEntry(HAB hab, HWND hwndFrame, PSZ buffer)
{
    WinLoadString(hab, NULLHANDLE, IDS_TITLE, 60, buffer);
    WinSetWindowText(hwndFrame, buffer);

    SWCNTRL entry;
    std::memset(&entry, 0, sizeof entry);
    entry.hwnd = hwndFrame;
    entry.hwndIcon = NULLHANDLE;
    entry.hprog = NULLHANDLE;
    entry.idProcess = 0;
    entry.idSession = 0;
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    std::strncpy(entry.szSwtitle, buffer, sizeof entry.szSwtitle - 1);
    entry.bProgType = PROG_PM;
    return WinAddSwitchEntry(&entry);
}

void EndOrRestart(BOOL restart, HMQ hmq, HWND hwndFrame)
{
    SaveSettings();
    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(AppContext.hab);
    if (!restart)
        DosExit(EXIT_THREAD, 0);
    // Start-up runs again from the process entry, with nothing of this
    // instance (nor of the dialogs that asked for the restart) on the stack.
    throw pm::MainRestart {};
}
