// zkc: compiles tag-language sources to compiled files by running zkc1 and zkasm.
#include "core/DecimalContext.h"
#include "frontend/Win32CompilerFrontendApplication.h"
#include "platform/LargePages.h"

int main(int argc, char** argv) {
    PassLargePageHeapToChildren();
    SetDecimalContext64();
    return RunConsoleApplication<Win32CompilerFrontendApplication>(argc, argv);
}
