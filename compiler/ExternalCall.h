// One builtin function found in a library's descriptor table, ready to be
// called: it keeps the function's row, a result variable that is reused from
// call to call, and the persistent slot through which the function keeps state
// of its own between calls.
#pragma once

#include "core/BuiltinFunctionTable.h"
#include "core/HashTable.h"

class Variable;

class ExternalCall {
   public:
    // The function of a row: the program, the call's parameters, the variable
    // that receives the result and the address of the persistent slot.
    using Function = void (*)(void* program, void* parameters, Variable* result, void** persistent);

    explicit ExternalCall(const BuiltinFunctionEntry* row);
    // Lets the function free its state (when it kept any) and releases the
    // result variable.
    virtual ~ExternalCall();

    ExternalCall(const ExternalCall&) = delete;
    ExternalCall& operator=(const ExternalCall&) = delete;

    // Calls the function into a cleared result variable; a result still held by
    // a caller is left alone and a new variable takes its place. Always 1.
    virtual int Call(void* program, void* parameters);

    const BuiltinFunctionEntry* Row() const { return row_; }
    // Borrowed: the call keeps its reference.
    Variable* Result() const { return result_; }
    void* Persistent() const { return persistent_; }

   private:
    Function EntryFunction() const;

    const BuiltinFunctionEntry* row_;
    void* persistent_ = nullptr;
    Variable* result_;
};

// Calls are found by their row's name, without regard to case.
template <>
struct HashTableKey<ExternalCall> {
    static const char* Key(const ExternalCall* item, int* length) {
        *length = static_cast<int>(item->Row()->name_length);
        return item->Row()->name;
    }
    static constexpr HashKeyOrder kOrder = HashKeyOrder::kNoCase;
};
