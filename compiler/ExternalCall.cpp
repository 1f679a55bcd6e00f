/*
 * Wraps the function pointer of one library row. Each Call clears or replaces the reused result
 * variable before calling the function. The destructor makes one last call with only the
 * persistent slot, so the function can free what it stored there.
 */
#include "compiler/ExternalCall.h"

#include "values/Variable.h"

ExternalCall::ExternalCall(const BuiltinFunctionEntry* row) : row_(row), result_(new Variable()) {}

ExternalCall::~ExternalCall() {
    // The function is told to free its state by a call without program,
    // parameters or result.
    Function function = EntryFunction();
    if (persistent_ != nullptr && function != nullptr)
        function(nullptr, nullptr, nullptr, &persistent_);
    result_->Release();
}

ExternalCall::Function ExternalCall::EntryFunction() const {
    return reinterpret_cast<Function>(row_->entry);
}

int ExternalCall::Call(void* program, void* parameters) {
    // A count above 1 means someone else still holds the old result, so it is released and
    // replaced rather than cleared.
    if (result_->ReferenceCount() > 1) {
        result_->Release();
        result_ = new Variable();
    } else {
        result_->Clear();
    }
    Function function = EntryFunction();
    if (function != nullptr) function(program, parameters, result_, &persistent_);
    return 1;
}
