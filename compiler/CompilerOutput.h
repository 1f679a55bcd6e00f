// The buffered stream every compiler back end writes through, with the
// lowercase write used for function names. Three sinks derive from it:
// FileOutput (the output file), StringOutput (text kept for later) and
// NullCompilerOutput (discarded text).
#pragma once

#include "core/BufferedOutput.h"

class CompilerOutput : public BufferedOutput {
 public:
  explicit CompilerOutput(int buffer_size) : BufferedOutput(buffer_size) {}

  // Writes a lowercased copy of the text (length -1: NUL-terminated); bytes
  // above 127 are left as they are.
  virtual int WriteLowercase(const char* text, int length);
};
