// The interface through which a callback structure gets its members. A
// callback belongs to one Variable at a time: attaching it elsewhere makes
// the previous Variable drop its link, and the Variable frees the callback
// when it dies or takes another one. Implementations belong to the run-time
// engine.
#pragma once

#include <cstdint>

class AggregateKey;
class Variable;

class CallbackVariableCallback {
   public:
    // Makes the scratch Variable, on which the callback holds one reference.
    CallbackVariableCallback();
    CallbackVariableCallback(const CallbackVariableCallback&) = delete;
    CallbackVariableCallback& operator=(const CallbackVariableCallback&) = delete;
    // Releases the scratch Variable.
    virtual ~CallbackVariableCallback();

    // The Variable attached so far, if any, drops its link; the given one
    // (a callback structure, or any Variable switched to that form) becomes
    // the attached one.
    virtual void Attach(Variable* variable);
    virtual void Detach();
    // Deletes this callback.
    virtual void Free();
    // Asked for a member of the given callback structure: answers whether it
    // exists, and may store it in the structure itself or leave its value in
    // the scratch Variable.
    virtual bool Member(Variable* structure, AggregateKey& key) = 0;
    virtual Variable* ScratchVariable();

   protected:
    Variable* attached_ = nullptr;
    Variable* scratch_;
    // For the engine's own use.
    int32_t state_ = 0;
};
