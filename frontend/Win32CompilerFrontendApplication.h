// Win32CompilerFrontendApplication: zkc's platform operations. It finds zkc1 and zkasm in the
// first PATH directory that holds zkc1, finds the builtin directory (-B, else ZKC_LIB, else the
// "Builtin Directory" line of the settings file of its installation prefix, else lib/zirk beside
// its bin/ folder, else the directory where the build puts the builtin libraries) and lists its
// ".so" files in sorted order, names the temporary directory ($TMPDIR, else /tmp), and starts each
// tool with an argument vector, never through a shell, waiting for it to end. It owns the file
// manager through which the temporary files are made and deleted.
#pragma once

#include "core/List.h"
#include "core/String.h"
#include "frontend/CompilerFrontendApplication.h"

class ArgumentVector;
class Win32FileManager;

class Win32CompilerFrontendApplication : public CompilerFrontendApplication {
   public:
    // The settings key that names the builtin directory.
    static constexpr const char* kBuiltinDirectoryKey = "Builtin Directory";

    Win32CompilerFrontendApplication(int argc, char** argv);
    ~Win32CompilerFrontendApplication() override;

    FileManager* GetFileManager() override;
    // The system's message for the calling thread's last failed call.
    const char* SystemErrorText() override;

    const char* TemporaryDirectory() override;
    bool LocateBuiltinLibraries() override;
    bool RunCompiler(const char* source, const char* output) override;
    bool RunAssembler(const char* input, const char* output) override;

    // True when |directory| (|length| bytes; empty: the current directory) holds zkc1; the
    // directory then becomes the tool directory.
    virtual bool HasCompiler(const char* directory, int length);
    // Walks PATH for the first directory that holds zkc1; none leaves the tool directory empty.
    virtual void FindCompilerDirectory();
    // Appends every ".so" file of |directory|, sorted by name, to the builtin libraries; an empty
    // directory is no error. False after a reported error.
    virtual bool CollectBuiltinLibraries(const char* directory);

    const String& ToolDirectory() const { return tool_directory_; }
    const String& CompilerPath() const { return compiler_path_; }
    const String& AssemblerPath() const { return assembler_path_; }
    List<String>& BuiltinLibraries() { return builtin_libraries_; }

   protected:
    // Starts |program| as |name| with |arguments| and waits for it; true on exit code 0. A
    // failed start is reported as "Unable to execute " + name + ": " + the system's text, a
    // tool ended by a signal as name + " terminated by signal " + its number and description;
    // the files such a tool made for its |output| and left are then removed.
    bool RunTool(const String& program, const char* name, ArgumentVector& arguments,
                 const char* output);

    // The settings file: the one of the installation prefix (InstallLayout::SettingsFile), or one
    // fixed when zkc is built. Empty when neither is known.
    const char* settings_file_ = "";
    // The builtin directory of the last resort, fixed when zkc is built (the build's own).
    const char* default_builtin_directory_;

   private:
    Win32FileManager* file_manager_;
    String settings_path_;
    List<String> builtin_libraries_{1};
    String temporary_directory_;
    String system_error_;
    String tool_directory_;
    String compiler_path_;
    String assembler_path_;
};
