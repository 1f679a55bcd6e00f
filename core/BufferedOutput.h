// BufferedOutput: an Output that collects bytes in a fixed buffer and hands
// them to the subclass's Sink a buffer at a time. The buffer size never
// changes. The destructor does not flush: a subclass or owner that must not
// lose waiting bytes flushes first.
#pragma once

#include "core/Output.h"

class BufferedOutput : public Output {
   public:
    // REQUIRES: size >= 1.
    explicit BufferedOutput(int size);
    ~BufferedOutput() override;

    int Write(const char* data, int length) override;
    int Flush() override;
    int OutputKind() override;
    // Where the bytes finally go; returns the destination's result.
    virtual int Sink(const char* data, int length) = 0;

    int Waiting() const { return used_; }

   protected:
    char* buffer_;
    int size_;
    int used_ = 0;
};
