// zkasm: turns one assembly text file into one compiled file.
#include "assembler/Win32AssemblerApplication.h"
#include "core/DecimalContext.h"
#include "platform/LargePages.h"

int main(int argc, char** argv) {
    RestartWithLargePageHeap(argv);
    SetDecimalContext64();
    return RunConsoleApplication<Win32AssemblerApplication>(argc, argv);
}
