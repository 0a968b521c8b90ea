// The process entry's half of the platform: it prepares the runtime, opens the
// desktop and calls the program's main function, again after each restart,
// until the program ends. Which desktops it may open is the entry's choice
// (its table of backends), so nothing here links a backend; the built-in
// controls' classes it hands to the window manager, which links no control.
// Start reading at RunMain.
#include <clocale>

#include "pm/backend.h"
#include "pm/builtin.h"
#include "pm/runtime.h"

namespace pm {

int RunMain(MainFunction main, int argc, char** argv, char** envp, void (*prepare)())
{
    // Text is in the locale's encoding; everything else stays "C".
    std::setlocale(LC_CTYPE, "");
    // The desktop tells a session manager how to start us again.
    SetCommandLine(argc, argv);
    SetBuiltinClasses(BuiltinControlClasses());
    if (!OpenDesktop())
        return 1; // it said why
    if (prepare)
        prepare();
    for (;;) {
        try {
            return main(argc, argv, envp);
        } catch (const MainRestart&) {
            // The ended instance has unwound completely; start afresh.
        } catch (const ProcessExit& e) {
            return e.code;
        }
    }
}

} // namespace pm
