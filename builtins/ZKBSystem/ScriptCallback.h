// ScriptCallback: calls of one script function from a builtin with (first, second, data), the
// way the sort, binary search and combine builtins call their callbacks. Owns its argument list
// and result variable.
#pragma once

#include "hostbinding/HostInterface.h"

class ScriptCallback {
   public:
    ScriptCallback(zkProgram program, zkVariable name, zkVariable data);
    ~ScriptCallback();
    ScriptCallback(const ScriptCallback&) = delete;
    ScriptCallback& operator=(const ScriptCallback&) = delete;

    bool HasName() const { return length_ > 0; }
    // Runs the function; false when the call failed.
    bool Call(zkVariable first, zkVariable second);
    // The answer of the last call as an integer, and the variable it refers to.
    int Answer() const { return zkVariable_Value_Integer(result_); }
    zkVariable AnswerVariable() const { return zkVariable_NextIdentity(result_); }

   private:
    zkProgram program_;
    const char* name_;
    int length_;
    zkVariable data_;
    zkVariableList arguments_;
    zkVariable result_;
};
