// Win32StandardOutput: a stream to the process's standard output for an
// embedding host, buffered or (buffered flag 0) flushed after every write.
// Waiting bytes are flushed when the stream is destroyed.
#pragma once

#include "core/BufferedOutput.h"

class Win32StandardOutput : public BufferedOutput {
   public:
    Win32StandardOutput(int buffered, int size);
    ~Win32StandardOutput() override;

    int Write(const char* data, int length) override;
    int Sink(const char* data, int length) override;

   private:
    int buffered_;
};
