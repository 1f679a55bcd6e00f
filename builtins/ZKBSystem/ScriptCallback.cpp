/*
 * Runs one named script function many times: each Call rebuilds the argument list as the two given
 * variables followed by the fixed data, then runs the function into the owned result variable.
 */
#include "builtins/ZKBSystem/ScriptCallback.h"

ScriptCallback::ScriptCallback(zkProgram program, zkVariable name, zkVariable data)
    : program_(program),
      name_(zkVariable_Value(name, &length_)),  // sets length_ too
      data_(data),
      arguments_(zkVariableList_Allocate()),
      result_(zkVariable_Allocate("", 0, "", 0)) {
    // A null name leaves length 0, so HasName reports false.
    if (name_ == nullptr) length_ = 0;
}

ScriptCallback::~ScriptCallback() {
    zkVariableList_Free(arguments_);
    zkVariable_Free(result_);
}

bool ScriptCallback::Call(zkVariable first, zkVariable second) {
    zkVariableList_Dump(arguments_);
    zkVariableList_Insert(arguments_, first);
    zkVariableList_Insert(arguments_, second);
    zkVariableList_Insert(arguments_, data_);
    return zkProgram_RunFunction(program_, name_, length_, arguments_, result_) != 0;
}
