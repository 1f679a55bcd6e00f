// zkcov: annotated coverage listings from the run-time engine's log.
#include "core/DecimalContext.h"
#include "tools/Win32CodeCoverageApplication.h"

int main(int argc, char** argv) {
    SetDecimalContext64();
    return RunConsoleApplication<Win32CodeCoverageApplication>(argc, argv);
}
