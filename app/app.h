// What the process entry calls: the runtime prepares the program once, then
// runs RunApp (again after each restart). The rest of the program's
// declarations are in app/zorvik.h.
#pragma once

#include "pm/identity.h"

int RunApp(int argc, char** argv, char** envp);

// Who the program is to the desktop and where its files go; the entry gives
// it to the layer before anything else.
pm::ProgramIdentity ProgramNames();

// What the runtime prepares once per process before the first RunApp: the
// program's resources and the lead-byte table of the locale.
void PrepareProgram();
