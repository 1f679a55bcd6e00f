// A host of our own in place of the run-time engine, for tests of builtin libraries. It exports
// the 194 host functions from the test program itself (so the executable must export its
// symbols), loads builtin libraries, binds them to its own module, reads their descriptor tables
// and calls builtins under the builtin calling convention on our value model.
//
//   TestHost host;
//   host.Load(path, &error);
//   TestProgram* program = host.StartProgram(script_dir, data_dir);
//   Variable* result = host.Call(program, "fexists", {path});  // the caller releases result
//
// Programs end (persistent destructors run) before the libraries are unloaded.
//
// Programs may run on threads of their own, as in a server: starting, calling and ending
// programs is safe from any thread, each program being called from one thread at a time.
// Libraries are loaded before programs run on other threads, and stay until the host goes.
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/BuiltinFunctionTable.h"
#include "tests/hostbinding/TestProgram.h"

class Variable;

class TestHost {
   public:
    struct Library {
        std::string path;
        void* module;
        const BuiltinFunctionTable* table;
    };

    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // The module a host passes to zirk_register_library: this program's own.
    static void* HostModule();

    // What the file functions do with modes, for all programs of the process until set again:
    enum class FileModes {
        kOurs,  // every bit of zkFile_Open and zkFile_MakeTemporary (0x100, 0x200) is known
        // A host that has only the bits up to 0x80: no file is made its owner's alone (0x100),
        // and a work file asked for (0x200) is a plain temporary file, prefix + "." + a counter,
        // with the usual mode, unlocked. zkFile_Mode and zkFile_Change_Mode keep to a read-only
        // flag (0666 or 0444), as ours do.
        kPlain,
        // The same bits, and a zkFile_Mode and zkFile_Change_Mode that tell and set the
        // permission bits (stat and chmod of the named file), as a host may have them.
        kPlainWithPermissions,
    };
    static void SetFileModes(FileModes modes);

    // Loads a builtin library, binds it to `host_module` (this program's own by default) and
    // reads its table. Null with a message on failure.
    const Library* Load(const std::string& path, std::string* error);
    const Library* Load(const std::string& path, void* host_module, std::string* error);
    const std::vector<std::unique_ptr<Library>>& Libraries() const { return libraries_; }

    // The row of a builtin by name, the way the compiler looks it up: libraries in load order,
    // rows in table order, the name's length first, then its bytes without regard to case.
    const BuiltinFunctionEntry* FindFunction(const char* name, int length) const;

    // A program whose script and data storage are the given directories (either may be empty:
    // no such storage).
    TestProgram* StartProgram(const std::string& script_directory = std::string(),
                              const std::string& data_directory = std::string());
    // Ends the program: its persistent destructors run (on the calling thread) and it is
    // deleted.
    void EndProgram(TestProgram* program);

    // Calls a builtin with one variable per parameter: by-reference parameters receive the
    // variable given, by-value ones a copy of it; missing arguments are empty variables. Returns
    // the result variable (owned by the caller: Release it), or null when no builtin has the name.
    Variable* Call(TestProgram* program, const std::string& name,
                   std::initializer_list<Variable*> arguments);
    Variable* Call(TestProgram* program, const BuiltinFunctionEntry* row,
                   const std::vector<Variable*>& arguments);

   private:
    // Guards the two lists; a program is ended outside it, so that its destructors may call
    // the host.
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Library>> libraries_;
    std::vector<std::unique_ptr<TestProgram>> programs_;
};
