/*
 * Discards writes, or forwards each one unbuffered to the optional callback; a -1 length is
 * measured with strlen first, WriteText ignores the whitespace flags, and Flush always returns 1.
 */
#include "core/NullOutput.h"

#include <cstring>

NullOutput::NullOutput(Callback callback) : callback_(callback) {}

int NullOutput::Write(const char* data, int length) {
    if (length == -1) length = static_cast<int>(std::strlen(data));
    return Sink(data, length);
}

int NullOutput::WriteText(const char* data, int length) { return Write(data, length); }

int NullOutput::Flush() { return 1; }

int NullOutput::OutputKind() { return 2; }

int NullOutput::Sink(const char* data, int length) {
    return callback_ != nullptr ? callback_(data, length) : length;
}
