// Variables linked to a CallbackVariableCallback, which they own and free
// when they die. A CallbackStructVariable asks its callback for structure
// members it does not hold. The behaviour lives in Variable, so that a plain
// Variable switched by MakeCallbackStruct behaves exactly like one made here.
#pragma once

#include "values/Variable.h"

class CallbackVariable : public Variable {
   public:
    // An unnamed Variable without value, attached to the callback.
    explicit CallbackVariable(CallbackVariableCallback* callback);

    // Forgets the callback without freeing it.
    virtual void DropCallback();

   protected:
    CallbackVariable(CallbackVariableCallback* callback, Form form);
};

class CallbackStructVariable : public CallbackVariable {
   public:
    explicit CallbackStructVariable(CallbackVariableCallback* callback);
};
