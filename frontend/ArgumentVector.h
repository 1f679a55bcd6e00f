// ArgumentVector: the argument vector of a child program, built one argument at a time. Each
// argument is kept whole (blanks, quotes and all) as its own String, so that a path can never be
// split or reinterpreted on its way to the child. Vector gives the NUL-terminated array of
// pointers that a process start takes; it stays valid until the next Add or the destructor.
#pragma once

#include "core/List.h"
#include "core/String.h"

class ArgumentVector {
   public:
    ArgumentVector() = default;
    ~ArgumentVector();
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    void Add(const char* argument);
    void Add(const String& argument) { Add(argument.Text()); }

    int Count() { return arguments_.Count(); }
    // argv[0] .. argv[Count() - 1], then a null pointer.
    const char* const* Vector();

   private:
    List<String> arguments_{1};
    const char** vector_ = nullptr;
};
