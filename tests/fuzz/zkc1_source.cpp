// A ZirkScript source through zkc1's application class, run as its main runs it, with every
// builtin library of the build given with -b. The source is a file in the process's scratch
// directory (the working directory, which also holds two small files and a directory for
// includes to find); the output is deleted after each run. Messages go to a null output.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/Tokenizer.h"
#include "compiler/Win32CompilerApplication.h"
#include "core/DecimalContext.h"
#include "core/NullOutput.h"
#include "tests/fuzz/FuzzScratch.h"

#ifndef ZIRK_BUILTIN_DIR
#error "ZIRK_BUILTIN_DIR names the directory of the builtin libraries"
#endif

namespace {

// Larger sources only repeat what small ones reach, slower.
constexpr size_t kMaxInput = 64 * 1024;
// A text of unknown size (a device or a file of /proc named by an include) is read up to this.
constexpr long long kStreamLimit = 1 << 20;

std::vector<std::string> g_libraries;

std::vector<std::string> BuiltinLibraries() {
    std::vector<std::string> found;
    std::string directory = ZIRK_BUILTIN_DIR;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) {
                found.push_back(directory + "/" + name);
            }
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    SetDecimalContext64();
    Tokenizer::SetStreamLimit(kStreamLimit);
    g_libraries = BuiltinLibraries();
    // Each library is held loaded for the process's life, so that a run's loads and unloads only
    // count references instead of mapping, relocating and initialising the library every time.
    for (const std::string& library : g_libraries) dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    fuzz_scratch::Enter("zkc1_source", argc, argv);
    fuzz_scratch::RemoveAtExit({"source.zk", "source.zka", "raw.inc", "a.zk", "d"});
    // Files a source may include by these names.
    fuzz_scratch::WriteFile("raw.inc", "text <ZkEVAL EXPR=\"{1}\">\n", 25);
    fuzz_scratch::WriteFile("a.zk", "<ZkINCLUDE FILE=\"raw.inc\">", 26);
    mkdir("d", 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    fuzz_scratch::WriteFile("source.zk", data, size);
    std::vector<std::string> arguments = {"zkc1"};
    for (const std::string& library : g_libraries) {
        arguments.push_back("-b");
        arguments.push_back(library);
    }
    for (const char* argument : {"-o", "source.zka", "source.zk"}) arguments.push_back(argument);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    {
        NullOutput quiet(nullptr);
        Win32CompilerApplication application(static_cast<int>(argv.size()) - 1, argv.data());
        application.SetOutput(&quiet);
        application.Run();
    }
    unlink("source.zka");
    return 0;
}
