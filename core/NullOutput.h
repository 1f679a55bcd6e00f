// NullOutput: a stream that discards what is written, or passes every write
// unbuffered to a callback. The whitespace policies do not apply to it.
#pragma once

#include "core/Output.h"

class NullOutput : public Output {
   public:
    using Callback = int (*)(const char* data, int length);

    // |callback| may be null: everything is discarded.
    explicit NullOutput(Callback callback);

    int Write(const char* data, int length) override;
    int WriteText(const char* data, int length) override;
    int Flush() override;
    int OutputKind() override;
    // The callback's result, or |length| without a callback.
    virtual int Sink(const char* data, int length);

   private:
    Callback callback_;
};
