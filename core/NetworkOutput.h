// NetworkOutput: a buffered stream into a network connection, a buffer at a
// time with a fixed time-out. Direct writes and headers bypass the buffer and go
// to the owner stream. Neither the owner nor the connection is owned. The owner
// flushes before destroying the stream; bytes still waiting are flushed then as a
// last resort, without a way to fail.
#pragma once

#include "core/BufferedOutput.h"

class NetworkConnection;
class String;

class NetworkOutput : public BufferedOutput {
   public:
    NetworkOutput(Output* owner, NetworkConnection* connection, int size, int timeout);
    ~NetworkOutput() override;

    int WriteDirect(const char* data, int length) override;
    int OutputHeader(char* name, int name_length, int adopt_name, char* value, int value_length,
                     int adopt_value) override;
    using Output::OutputHeader;
    // The connection's write: the byte count, negative on failure.
    int Sink(const char* data, int length) override;
    // The connection's error text after a failed flush.
    virtual String& ConnectionError();

   private:
    Output* owner_;
    int timeout_;
    NetworkConnection* connection_;
};
