// zkprof: flat profiles and call graphs from the run-time engine's log.
#include "core/DecimalContext.h"
#include "tools/Win32ProfileApplication.h"

int main(int argc, char** argv) {
    SetDecimalContext64();
    Win32ProfileApplication application(argc, argv);
    return application.Run();
}
