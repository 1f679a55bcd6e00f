// A Variable that stands for another one, its target. Every value and
// element operation acts on the target; the name and the reference count
// are the reference's own. A reference with n references holds n references
// on its target. The behaviour lives in Variable, so that a plain Variable
// switched by MakeReference behaves exactly like one made here.
#pragma once

#include "values/Variable.h"

class ReferenceVariable : public Variable {
   public:
    // Retains the target once.
    ReferenceVariable(const char* name, int32_t length, Variable* target);

    // The target's Kind().
    virtual int32_t TargetKind();
};
