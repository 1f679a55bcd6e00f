// Compiler output that keeps nothing: code that must not appear (the inside
// of a false conditional-compilation block) is written here.
#pragma once

#include "compiler/CompilerOutput.h"

class NullCompilerOutput : public CompilerOutput {
   public:
    NullCompilerOutput() : CompilerOutput(1, false) {}

    int Write(const char* data, int length) override;
    int Flush() override { return 0; }
    int Sink(const char*, int length) override { return length; }
};
