// The engine's log through zkprof: the program's own application class reads the log from a
// scratch file (with its reader threads, as for any regular file) and writes the flat profiles and
// call graphs into another. Messages are dropped; the exit code is not looked at.
//
// Input: an optional first line of options (-p, -f, -M, -B, -F, -G, and the target's own -j), then
// the log. The program starts a reader thread per processor it may run on; starting them costs
// more than reading a small log, so the target runs it on one processor (the log is read on the
// main thread) unless the options line holds -j.
#include <sched.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/DecimalContext.h"
#include "tests/fuzz/LogToolInput.h"
#include "tests/fuzz/MallocLimit.h"
#include "tools/Win32ProfileApplication.h"

namespace {

// A log is read in stretches of 256 KiB; a few stretches reach every path of the reader.
constexpr size_t kMaxInput = 1024 * 1024;

TempDir* scratch = nullptr;
cpu_set_t all_processors;
cpu_set_t one_processor;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    LimitMalloc(size_t(256) << 20);
    SetDecimalContext64();
    scratch = new TempDir;
    std::atexit([] { delete scratch; });
    CPU_ZERO(&all_processors);
    sched_getaffinity(0, sizeof all_processors, &all_processors);
    CPU_ZERO(&one_processor);
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &all_processors)) {
            CPU_SET(i, &one_processor);
            break;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    // -p and -f take a value; -o and --help are not taken.
    LogToolInput input("zkprof", "pfMBFG", "pf", "j");
    input.Take(*scratch, data, size);
    const cpu_set_t& processors = input.Flag('j') ? all_processors : one_processor;
    sched_setaffinity(0, sizeof processors, &processors);
    std::vector<char*>& arguments = input.Arguments();
    QuietApplication<Win32ProfileApplication> application(input.Count(), arguments.data());
    application.Run();
    return 0;
}
