// Compiler output collected in memory, so that code generated for one place
// (an attribute's expression, a declaration) can be written out at another.
// The text lies partly in the string and partly in the buffer; `Text` and
// `CopyTo` take both, in the order written.
#pragma once

#include <string>

#include "compiler/CompilerOutput.h"

class StringOutput : public CompilerOutput {
   public:
    static constexpr int kBufferSize = 1024;

    StringOutput() : CompilerOutput(kBufferSize) {}

    int Sink(const char* data, int length) override;

    // Flushes the buffer into the string and returns the whole text.
    const char* Text(int* length);
    // Writes the whole text to `output` and empties this one; returns the sum
    // of the two write results.
    int CopyTo(CompilerOutput* output);
    // Empties the string and the buffer, keeping their memory for reuse.
    void Clear();

   private:
    std::string text_;
};
