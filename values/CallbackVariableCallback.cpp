/*
 * Holds one reference on the scratch Variable for the callback's life and tracks which Variable
 * holds its link.
 */
#include "values/CallbackVariableCallback.h"

#include "values/Variable.h"

CallbackVariableCallback::CallbackVariableCallback() : scratch_(new Variable()) {}

CallbackVariableCallback::~CallbackVariableCallback() { scratch_->Release(); }

void CallbackVariableCallback::Attach(Variable* variable) {
    // Attaching to the Variable already held drops nothing, so its link stays.
    if (attached_ != nullptr && attached_ != variable) attached_->DropCallbackLink(this);
    attached_ = variable;
}

void CallbackVariableCallback::Detach() {
    if (attached_ != nullptr) attached_->DropCallbackLink(this);
    attached_ = nullptr;
}

void CallbackVariableCallback::Free() { delete this; }

Variable* CallbackVariableCallback::ScratchVariable() { return scratch_; }
