/*
 * Turns command-line options into settings, then compiles each input file in turn. Run parses,
 * validates, locates the builtin libraries and checks that no output overwrites a source, all
 * before any tool starts. Each source then goes through the compiler alone with -c, or otherwise
 * through the compiler into a private temporary file and then the assembler. AddCompilerArguments
 * and AddAssemblerArguments turn the settings back into the child programs' argument vectors.
 */
#include "frontend/CompilerFrontendApplication.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "core/File.h"
#include "core/FileManager.h"
#include "core/Output.h"
#include "frontend/ArgumentVector.h"
#include "platform/OutputFile.h"
#include "platform/PathIdentity.h"
#include "platform/SignalCleanup.h"

namespace {

// Printed by --help through WriteUsage.
const char kUsage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -B <directory>   Location of builtin shared images\n"
    "                   (overrides ZKC_LIB environment variable)\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <filename>    Place the output of compilation in <filename>\n"
    "  -c               Compile only\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -p <level>       Warn on various pedantic syntax issues\n"
    "  -P <level>       Error on various pedantic syntax issues\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "                   (implies -c)\n"
    "  -D <token>       Define a symbol to be detected by ZkIFDEF and ZkIFNDEF\n"
    "  -O <bytes>       Obfuscate constants by splitting them into <bytes> bytes\n"
    "  -f               Enable whitespace compression by default for functions\n"
    "  -F               Disable text and html output by default for functions\n"
    "  -A               Make access private by default for functions\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n"
    "\n"
    "<level> may be one or a comma separated list of the following:\n"
    "    scope     Warn or error on unscoped variables.\n"
    "    lock      Warn or error on ZkFUNCTIONRETURN inside ZkLOCKFILE.\n"
    "    capture   Warn or error on ZkFUNCTIONRETURN inside ZkCAPTURE.\n"
    "    async     Warn or error on ZkFUNCTIONRETURN inside ZkASYNC.\n"
    "  or\n"
    "    all       All of the above options.\n";

// The option letters whose value is the next argument.
const char kValueLetters[] = "BCDOPWXopw";

// atof reads the leading number of kVersion. AddCompilerArguments passes -C only when the version
// differs from this value.
double DefaultEngineVersion() { return std::atof(CompilerFrontendApplication::kVersion); }

}  // namespace

CompilerFrontendApplication::CompilerFrontendApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv), engine_version_(DefaultEngineVersion()) {}

CompilerFrontendApplication::~CompilerFrontendApplication() = default;

// No long option takes a value; --help and --version stand alone.
int CompilerFrontendApplication::LongOptionTakesArgument(const char* /*name*/) { return 0; }

int CompilerFrontendApplication::ShortOptionTakesArgument(char letter) {
    // The NUL test is needed because strchr would otherwise find the string's own terminator.
    return letter != '\0' && std::strchr(kValueLetters, letter) != nullptr;
}

// Returns 1 for an accepted letter, and 0 after reporting an unknown one.
int CompilerFrontendApplication::HandleShortOption(char letter, const char* value) {
    switch (letter) {
        case 'B':
            builtin_directory_ = value;
            break;
        case 'o':
            output_file_ = value;
            break;
        case 'c':
            compile_only_ = true;
            break;
        case 'd':
            doxygen_ = true;
            // -d implies -c, so OutputName picks ".h" and no assembler runs.
            compile_only_ = true;
            break;
        case 'C':
            // Text that is not a number gives 0.
            engine_version_ = std::atof(value);
            break;
        case 'D':
            // Every -D is kept in order, and each is passed to the compiler as its own -D.
            symbols_.Insert(new String(value, -1), ListPosition::kTail);
            break;
        case 'O':
            constant_split_ = ParseConstantSplit(value);
            break;
        case 'f':
            compress_whitespace_ = true;
            break;
        case 'F':
            no_text_output_ = true;
            break;
        case 'A':
            private_access_ = true;
            break;
        case 'w':
            // A repeated -w, -W, -X, -p or -P replaces the earlier value; only the last is passed
            // on.
            suppressed_warnings_ = value;
            break;
        case 'W':
            enabled_warnings_ = value;
            break;
        case 'X':
            abort_warnings_ = value;
            break;
        case 'p':
            pedantic_warnings_ = value;
            break;
        case 'P':
            pedantic_errors_ = value;
            break;
        default:
            ReportError(String("Invalid option '-", -1) + letter + "'");
            return 0;
    }
    return 1;
}

int CompilerFrontendApplication::HandleLongOption(const char* name, const char* /*value*/) {
    if (std::strcmp(name, "help") == 0) {
        WriteUsage(kUsage);
        finished_ = true;
        return 1;
    }
    if (std::strcmp(name, "version") == 0) {
        WriteVersion(kVersion);
        finished_ = true;
        return 1;
    }
    ReportError(String("Invalid option '--", -1) + name + "'");
    return 0;
}

// Returns the exit status. A negative index means the command line failed. --help and --version
// end with 0 before input files are required.
int CompilerFrontendApplication::Run() {
    first_input_ = ParseCommandLine();
    if (first_input_ < 0) return 1;
    if (finished_) return 0;
    if (!ValidateArguments()) return 1;
    if (!LocateBuiltinLibraries()) return 1;
    if (!OutputsApartFromSources()) return 1;
    // Sources are compiled in order; the first failure ends the run with 1, and later sources are
    // not compiled.
    for (int index = first_input_; index < ArgumentCount(); ++index) {
        if (!CompileSource(Arguments()[index])) return 1;
    }
    return 0;
}

bool CompilerFrontendApplication::ValidateArguments() {
    if (first_input_ >= ArgumentCount()) {
        ReportError(String("No input file specified", -1));
        return false;
    }
    return true;
}

String CompilerFrontendApplication::OutputOf(const char* source) const {
    // With -o, every source gets the same output name.
    return output_file_ != nullptr ? String(output_file_, -1) : OutputName(source);
}

void CompilerFrontendApplication::ReportSameFile(const char* output, const char* source) {
    ReportError(String("Output file '") + output + "' is the same as input file '" + source + "'");
}

bool CompilerFrontendApplication::OutputsApartFromSources() {
    // The tools get the descriptors this program was given: one it was not given names nothing,
    // for them as for this program, whatever it has opened since.
    if (output_file_ != nullptr && OutputFile::NamesDescriptorNotReceived(output_file_)) {
        ReportError(String("Unable to create '") + output_file_ + "': " + std::strerror(ENOENT));
        return false;
    }
    // A tool writes its output before the next source is read: an output that is a later source
    // would be lost with it, so every pair is checked before the first tool runs.
    std::map<std::pair<uint64_t, uint64_t>, const char*> sources;
    for (int index = first_input_; index < ArgumentCount(); ++index) {
        PathIdentity identity;
        // A source whose identity cannot be read is not recorded. For two names of one file,
        // emplace keeps the first.
        if (GetPathIdentity(Arguments()[index], &identity)) {
            sources.emplace(std::make_pair(identity.device, identity.file), Arguments()[index]);
        }
    }
    for (int index = first_input_; index < ArgumentCount(); ++index) {
        String output = OutputOf(Arguments()[index]);
        PathIdentity identity;
        // Only a regular file is lost when written over: a device read and written is not.
        if (!GetOutputIdentity(output.Text(), &identity) || !identity.regular) continue;
        auto source = sources.find(std::make_pair(identity.device, identity.file));
        if (source != sources.end()) {
            ReportSameFile(output.Text(), source->second);
            return false;
        }
        // With -o every output is the same path, so checking it once suffices.
        if (output_file_ != nullptr) break;  // one output for every source
    }
    return true;
}

bool CompilerFrontendApplication::CompileSource(const char* source) {
    String output = OutputOf(source);
    if (compile_only_) return RunCompiler(source, output.Text());
    return CompileThroughTemporary(source, output.Text());
}

// On success the temporary file is gone, and on a bad_alloc it is removed before the exception
// goes on.
bool CompilerFrontendApplication::CompileThroughTemporary(const char* source, const char* output) {
    // zkasm writes the compiled file from the temporary text: a source that an earlier one's
    // output made during the run is not written over either.
    if (IsOutputTheInput(output, source)) {
        ReportSameFile(output, source);
        return false;
    }
    FileManager* files = GetFileManager();
    // The prefix is the temporary directory, the file manager's separator and "zka"; MakeTemporary
    // adds the unique part and returns the full name.
    String prefix(TemporaryDirectory(), -1);
    prefix += files->PathSeparator();
    prefix += "zka";
    char* temporary = nullptr;
    File* file = nullptr;
    int cleanup = -1;
    {
        // The temporary file goes whatever the tools did, also when a signal ends this program:
        // it is registered for that as it is made.
        SignalCleanup::Hold hold;
        // The assembly text holds the source's attribute values, passwords among them: in a
        // temporary directory shared with other users it must be readable by ours alone.
        file = files->MakeTemporary(
            prefix.Text(), &temporary,
            FileManager::kOpenRead | FileManager::kOpenWrite | FileManager::kOpenPrivate);
        // The name is registered for removal on a signal only when the file was made.
        if (file != nullptr) cleanup = SignalCleanup::RemoveOnSignal(temporary);
    }
    if (file == nullptr) {
        delete[] temporary;
        ReportError(String("Unable to create temporary file", -1));
        return false;
    }
    // The file object is deleted before its name is removed, and the signal registration is
    // dropped once the file is gone.
    auto remove = [&] {
        delete file;
        files->Delete(temporary);
        SignalCleanup::Forget(cleanup);
        delete[] temporary;
    };
    bool compiled = false;
    try {
        // The assembler runs only after the compiler succeeds, reading the temporary file the
        // compiler wrote.
        compiled = RunCompiler(source, temporary) && RunAssembler(temporary, output);
    } catch (const std::bad_alloc&) {
        // Out of memory ends the run (main reports it); the temporary file goes first.
        remove();
        throw;
    }
    remove();
    return compiled;
}

// Only '/' separates components here. Examples: "dir/prog.zk" gives "dir/prog.zkc"; "dir/.hidden"
// gives "dir/.hidden.zkc"; "a.b/c" gives "a.b/c.zkc".
String CompilerFrontendApplication::OutputName(const char* source) const {
    const char* extension = doxygen_ ? ".h" : compile_only_ ? ".zka" : ".zkc";
    const char* component = std::strrchr(source, '/');
    component = component != nullptr ? component + 1 : source;
    const char* dot = std::strrchr(component, '.');
    // A leading dot names a hidden file; it starts no extension.
    int stem = dot != nullptr && dot != component ? static_cast<int>(dot - source)
                                                  : static_cast<int>(std::strlen(source));
    String name(source, stem);
    name += extension;
    return name;
}

String CompilerFrontendApplication::VersionText(double version) {
    String text;
    text = version;
    return text;
}

int CompilerFrontendApplication::ParseConstantSplit(const char* text) {
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    // Values are clamped to the 32-bit range, so "99999999999" gives INT32_MAX. Text with no
    // number gives 0, and then no -O is passed.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

// Options come first and the source last. Each library becomes a -b pair and each symbol a -D
// pair; any option left unset adds nothing.
void CompilerFrontendApplication::AddCompilerArguments(ArgumentVector& arguments,
                                                       List<String>& libraries, const char* source,
                                                       const char* output) {
    arguments.Add("-o");
    arguments.Add(output);
    for (String* library = libraries.First(); library != nullptr; library = libraries.Next()) {
        arguments.Add("-b");
        arguments.Add(*library);
    }
    for (String* symbol = symbols_.First(); symbol != nullptr; symbol = symbols_.Next()) {
        arguments.Add("-D");
        arguments.Add(*symbol);
    }
    const char* const lists[][2] = {
        {"-w", suppressed_warnings_}, {"-W", enabled_warnings_}, {"-X", abort_warnings_}};
    for (const auto& list : lists) {
        if (list[1] == nullptr) continue;
        arguments.Add(list[0]);
        arguments.Add(list[1]);
    }
    // A version that is not a number never equals the default either.
    if (engine_version_ != DefaultEngineVersion()) {
        arguments.Add("-C");
        arguments.Add(VersionText(engine_version_));
    }
    if (constant_split_ != 0) {
        arguments.Add("-O");
        arguments.Add(String() + constant_split_);
    }
    if (doxygen_) arguments.Add("-d");
    if (compress_whitespace_) arguments.Add("-f");
    if (no_text_output_) arguments.Add("-F");
    if (private_access_) arguments.Add("-A");
    if (pedantic_warnings_ != nullptr) {
        arguments.Add("-p");
        arguments.Add(pedantic_warnings_);
    }
    if (pedantic_errors_ != nullptr) {
        arguments.Add("-P");
        arguments.Add(pedantic_errors_);
    }
    arguments.Add(source);
}

// The assembler gets "-o output" and then its input, the temporary file from the compiler.
void CompilerFrontendApplication::AddAssemblerArguments(ArgumentVector& arguments,
                                                        const char* input, const char* output) {
    arguments.Add("-o");
    arguments.Add(output);
    arguments.Add(input);
}
