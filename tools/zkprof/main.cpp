// zkprof: flat profiles and call graphs from the run-time engine's log.
#include "core/DecimalContext.h"
#include "tools/Win32ProfileApplication.h"

int main(int argc, char** argv) {
    SetDecimalContext64();
    return RunConsoleApplication<Win32ProfileApplication>(argc, argv);
}
