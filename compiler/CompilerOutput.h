// The buffered stream every compiler back end writes through, with the
// lowercase write used for function names. Three sinks derive from it:
// FileOutput (the output file), StringOutput (text kept for later) and
// NullCompilerOutput (discarded text).
#pragma once

#include <cstring>

#include "core/BufferedOutput.h"

class CompilerOutput : public BufferedOutput {
   public:
    explicit CompilerOutput(int buffer_size) : BufferedOutput(buffer_size) {}

    // Write for the many short pieces of generated code: bytes that fit in the
    // buffer are copied there at once, anything else goes through Write.
    int Append(const char* data, int length) {
        if (!buffers_writes_ || length <= 0 || length > size_ - used_) return Write(data, length);
        std::memcpy(buffer_ + used_, data, static_cast<size_t>(length));
        used_ += length;
        last_was_whitespace_ = IsWhitespace(data[length - 1]);
        return length;
    }

    // Writes a lowercased copy of the text (length -1: NUL-terminated); bytes
    // above 127 are left as they are.
    virtual int WriteLowercase(const char* text, int length);

   protected:
    // A sink that overrides Write must clear this, so that Append goes through it.
    CompilerOutput(int buffer_size, bool buffers_writes)
        : BufferedOutput(buffer_size), buffers_writes_(buffers_writes) {}

   private:
    bool buffers_writes_ = true;
};
