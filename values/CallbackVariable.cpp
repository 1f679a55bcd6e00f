/*
 * The constructors only set the form and hand the callback to Variable's SetLinkCallback;
 * DropCallback clears the pointer without freeing the callback.
 */
#include "values/CallbackVariable.h"

CallbackVariable::CallbackVariable(CallbackVariableCallback* callback)
    : CallbackVariable(callback, Form::kCallback) {}

CallbackVariable::CallbackVariable(CallbackVariableCallback* callback, Form form) {
    form_ = form;
    SetLinkCallback(callback);
}

void CallbackVariable::DropCallback() { callback_ = nullptr; }

CallbackStructVariable::CallbackStructVariable(CallbackVariableCallback* callback)
    : CallbackVariable(callback, Form::kCallbackStruct) {}
