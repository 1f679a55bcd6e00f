// ConsoleOutput: the console programs' stream. Text goes to standard output
// through a buffer that is flushed whenever a line end is written; the direct
// path (diagnostics) goes to standard error unbuffered. Waiting text is flushed
// when the stream is destroyed.
#pragma once

#include "core/BufferedOutput.h"

class ConsoleOutput : public BufferedOutput {
   public:
    explicit ConsoleOutput(int size);
    ~ConsoleOutput() override;

    int WriteDirect(const char* data, int length) override;
    int Write(const char* data, int length) override;
    int Sink(const char* data, int length) override;
};
