// zkc1: compiles tag-language sources into assembly text.
#include "compiler/Win32CompilerApplication.h"
#include "core/DecimalContext.h"
#include "platform/LargePages.h"

int main(int argc, char** argv) {
    RestartWithLargePageHeap(argv);
    SetDecimalContext64();
    return RunConsoleApplication<Win32CompilerApplication>(argc, argv);
}
