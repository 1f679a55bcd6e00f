// CompilerFrontendApplication: the one-command compiler zkc. It reads the compiler options, and
// for every source file on its command line runs zkc1 (source to assembly text) and then zkasm
// (assembly text to compiled file) through a temporary file, or zkc1 alone with -c or -d. It
// keeps none of the compiler's logic: the options go on to zkc1 unchanged, and a tool's exit code
// alone tells success. Finding the tools and the builtin libraries, the temporary directory and
// starting the children are the platform subclass's operations.
#pragma once

#include "core/ConsoleApplication.h"
#include "core/List.h"
#include "core/String.h"

class ArgumentVector;

class CompilerFrontendApplication : public ConsoleApplication {
   public:
    static constexpr const char* kVersion = "5.52";

    // |argv| is kept, not copied: option values point into it.
    CompilerFrontendApplication(int argc, char** argv);
    ~CompilerFrontendApplication() override;

    int LongOptionTakesArgument(const char* name) override;
    int ShortOptionTakesArgument(char letter) override;
    int HandleShortOption(char letter, const char* value) override;
    int HandleLongOption(const char* name, const char* value) override;

    // Compiles every source file; the exit code: 0 on success (and after --help or --version),
    // 1 after the first failure, which has been reported.
    virtual int Run();
    // False, with the failure reported, when there is no source file.
    virtual bool ValidateArguments();
    // The directory for temporary files, without a trailing separator.
    virtual const char* TemporaryDirectory() = 0;
    // Finds the builtin libraries that zkc1 receives with -b; false after a reported error.
    virtual bool LocateBuiltinLibraries() = 0;
    // Run zkc1 on |source| into |output|, and zkasm on |input| into |output|. True only when the
    // tool started and ended with exit code 0.
    virtual bool RunCompiler(const char* source, const char* output) = 0;
    virtual bool RunAssembler(const char* input, const char* output) = 0;

    // The default output name of |source|: the extension of its last path component (from its
    // last '.', unless that starts the component) replaced by ".h" for Doxygen output, ".zka"
    // when compiling only, else ".zkc"; a component without an extension gets it appended.
    String OutputName(const char* source) const;
    // The version as zkc1 receives it: "%f" without trailing zeros and point.
    static String VersionText(double version);
    // A base-10 number in the manner of strtol, clamped to the 32-bit range.
    static int ParseConstantSplit(const char* text);

    // zkc1's arguments after its name: the output, each library, then the options in the order
    // zkc1 documents, and last the source. Each value is one argument.
    void AddCompilerArguments(ArgumentVector& arguments, List<String>& libraries,
                              const char* source, const char* output);
    // zkasm's arguments after its name.
    static void AddAssemblerArguments(ArgumentVector& arguments, const char* input,
                                      const char* output);

   protected:
    // The output of |source|: -o's, else its default name.
    String OutputOf(const char* source) const;
    // False, with the failure reported, when an output of the run is one of its sources (device
    // and inode; a descriptor name as the tools receive it), or -o names a descriptor this
    // program was not given.
    bool OutputsApartFromSources();
    void ReportSameFile(const char* output, const char* source);
    // Compiles one source through a temporary file (or straight to the output with -c or -d).
    virtual bool CompileSource(const char* source);
    // Creates the temporary file for one source, runs both tools and deletes it.
    bool CompileThroughTemporary(const char* source, const char* output);

    int first_input_ = 0;
    bool compile_only_ = false;
    bool finished_ = false;
    const char* output_file_ = nullptr;
    const char* suppressed_warnings_ = nullptr;  // -w
    const char* enabled_warnings_ = nullptr;     // -W
    const char* abort_warnings_ = nullptr;       // -X
    const char* builtin_directory_ = nullptr;    // -B
    const char* pedantic_warnings_ = nullptr;    // -p
    const char* pedantic_errors_ = nullptr;      // -P
    double engine_version_;
    int constant_split_ = 0;
    bool doxygen_ = false;
    bool compress_whitespace_ = false;
    bool no_text_output_ = false;
    bool private_access_ = false;
    List<String> symbols_{1};
};
