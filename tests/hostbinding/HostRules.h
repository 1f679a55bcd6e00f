// The rules of the host interface that a builtin library can break, held by the test host as
// strictly as an engine may hold a library to them. Where an engine may answer a broken rule with
// anything (null, another call's data, an abort), the test host reports it and answers something
// harmless, so that the test goes on and fails with a message naming the row being called, the
// host function and the rule:
//
//   - a parameter index outside the call's parameters (zkVariableHash_Index);
//   - a variable used after its last holder released it: the host keeps variables whose last
//     holder let go through the host (zkVariable_Free, zkVariableList_Free, the end of a call
//     for its parameters) in a bounded quarantine and reports any host call that still names
//     one; other releases happen inside the value model, where the sanitizer build's
//     AddressSanitizer catches a later use;
//   - zkVariable_SetValue_Nocopy with a block that did not come from the host's allocator, or
//     with a length or size above the block's size;
//   - a file location other than the script (1) and data (2) storage;
//   - a temporary variable or list from zkVariable_Allocate, zkVariable_Allocate_Copy or
//     zkVariableList_Allocate, made during a builtin call, not freed by the end of its program
//     (the host frees it then).
//
// A report fails the running GoogleTest test; in a program that runs no test (a fuzz target, a
// benchmark) it is printed and the program aborts. Tests of the checks themselves collect
// reports with a HostRules::Capture instead.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct BuiltinFunctionEntry;
class TestProgram;
class Variable;

class HostRules {
   public:
    // Reports a broken rule: `function` is the host function, `rule` says what was broken.
    static void Broken(const char* function, const std::string& rule);

    // The builtin call running on this thread, named in reports; TestHost::Call opens one.
    class CallScope {
       public:
        CallScope(TestProgram* program, const BuiltinFunctionEntry* row);
        // A stretch of host calls on behalf of a program outside any row (persistent
        // destructors at the program's end), named by `what`.
        CallScope(TestProgram* program, const char* what);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

       private:
        TestProgram* saved_program_;
        std::string saved_row_;
    };
    // The row (or stretch) running on this thread, and its program; null outside calls.
    static std::string CurrentRow();
    static TestProgram* CurrentProgram();

    // While one is alive, reports are collected in it (the newest Capture) instead of failing.
    class Capture {
       public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        std::vector<std::string> Reports() const;

       private:
        friend class HostRules;
        std::vector<std::string> reports_;
    };

    // Blocks of the host's allocator handed to libraries, with the size the library may use.
    // A block leaves the record when the host frees it or a variable takes it over.
    static void BlockGiven(const void* block, size_t size);
    static void BlockReturned(const void* block);
    // Checks a block given to `function` to be taken over with `length` bytes in a block of
    // `size`: reports a broken rule and answers false unless the block came from the host's
    // allocator and both fit into it. A length of -1 asks for a NUL inside the block. `known`
    // receives the block's size, 0 for a block the host did not give.
    static bool CheckTakenBlock(const char* function, const char* block, int length, int size,
                                size_t* known);

    // Variables: a use after the last holder released one, and the last release itself.
    // Checks that `variable` is not one whose last holder released it; reports otherwise.
    static void CheckLive(const char* function, const Variable* variable);
    // Drops one holder of `variable` on behalf of `function`: the last holder's release keeps
    // the variable in quarantine so that a later use is reported instead of reaching freed
    // memory.
    static void Release(const char* function, Variable* variable);
    // Frees the quarantined variables; the host does it when its last program ends.
    static void DrainQuarantine();

    // Temporaries (variables, or lists when `list`) made by a library during a builtin call.
    static void TemporaryMade(const char* function, void* handle, bool list);
    static void TemporaryFreed(const void* handle);
    // At the end of `program`: reports each temporary made during its calls and not freed, and
    // hands it to `free` (the host function that frees that kind of handle).
    static void EndTemporaries(TestProgram* program, void (*free_variable)(void* handle),
                               void (*free_list)(void* handle));

   private:
    // Hands a report to the newest Capture, or fails the test.
    static void Report(const std::string& text);
};
