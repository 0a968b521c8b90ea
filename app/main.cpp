// The process entry: the runtime calls RunApp, and again after a restart.
#include "app/app.h"
#include "pm/runtime.h"

int main(int argc, char** argv, char** envp) { return pm::RunMain(RunApp, argc, argv, envp, PrepareProgram); }
