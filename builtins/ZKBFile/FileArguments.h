// How the file builtins read their arguments: parameters by position, paths as NUL-terminated
// copies that are freed when the holder goes, and the location keyword that picks the script or
// the data directory.
#pragma once

#include "hostbinding/HostInterface.h"

inline zkVariable Parameter(zkVariableHash parameters, int index) {
    return zkVariableHash_Index(parameters, index);
}

// A NUL-terminated copy of a variable's text (program memory), freed when the holder goes.
class HostPath {
   public:
    HostPath(zkProgram program, zkVariable variable)
        : program_(program), text_(zkVariable_Value_NS(variable, &length_)) {}
    ~HostPath() { zkProgram_Free(program_, text_); }
    HostPath(const HostPath&) = delete;
    HostPath& operator=(const HostPath&) = delete;

    const char* Text() const { return text_ ? text_ : ""; }
    int Length() const { return text_ ? length_ : 0; }

   private:
    zkProgram program_;
    int length_ = 0;
    char* text_;
};

// The host location a keyword names: exactly "script" in any case is the script directory,
// anything else the data directory.
int LocationCode(zkVariable keyword);
