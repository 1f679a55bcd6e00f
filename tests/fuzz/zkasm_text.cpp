// Assembly text through zkasm's application class, run as its main runs it. The text is a file
// in the process's scratch directory (the working directory); the compiled file is deleted after
// each run. Messages go to a null output.
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "assembler/Win32AssemblerApplication.h"
#include "core/DecimalContext.h"
#include "core/NullOutput.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

// Larger texts only repeat what small ones reach, slower.
constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    SetDecimalContext64();
    fuzz_scratch::Enter("zkasm_text", argc, argv);
    fuzz_scratch::RemoveAtExit({"text.zka", "text.zkc"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    fuzz_scratch::WriteFile("text.zka", data, size);
    char program[] = "zkasm";
    char option[] = "-o";
    char output[] = "text.zkc";
    char input[] = "text.zka";
    char* argv[] = {program, option, output, input, nullptr};
    {
        NullOutput quiet(nullptr);
        Win32AssemblerApplication application(4, argv);
        application.SetOutput(&quiet);
        application.Run();
    }
    unlink("text.zkc");
    return 0;
}
