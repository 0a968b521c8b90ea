// What the process entry calls: the runtime prepares the program once, then
// runs RunApp (again after each restart). The rest of the program's
// declarations are in app/zorvik.h.
#pragma once

int RunApp(int argc, char** argv, char** envp);

// What the runtime prepares once per process before the first RunApp: the
// program's resources and the lead-byte table of the locale.
void PrepareProgram();
