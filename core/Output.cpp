/*
 * Holds the default behaviour of every stream: a direct write is Write followed by Flush, and
 * headers are dropped while adopted buffers are still freed. WriteText picks a whitespace policy
 * from the flags, with skipping taking precedence when both bits are set.
 */
#include "core/Output.h"

int Output::WriteDirect(const char* data, int length) {
    int written = Write(data, length);
    Flush();
    return written;
}

int Output::OutputHeader(char* name, int /*name_length*/, int adopt_name, char* value,
                         int /*value_length*/, int adopt_value) {
    if (adopt_name) delete[] name;
    if (adopt_value) delete[] value;
    return 0;
}

int Output::OutputHeader(const char* name, const char* value) {
    // The const_cast is paired with adopt flags of 0, so the base version never deletes these
    // strings.
    return OutputHeader(const_cast<char*>(name), -1, 0, const_cast<char*>(value), -1, 0);
}

int Output::WriteText(const char* data, int length) {
    if (flags_ & kSkipSpace) return WriteSkipSpace(data, length);
    if (flags_ & kCompressSpace) return WriteCompressed(data, length);
    return Write(data, length);
}

int Output::HostOperation() { return 0; }

int Output::GetFlags() { return flags_; }

void Output::SetFlags(int flags) { flags_ = flags; }

int Output::WriteSkipSpace(const char* data, int length) {
    // last_was_whitespace_ is only read here, never changed; when it is clear the text goes to
    // Write unchanged.
    if (last_was_whitespace_) {
        if (length == 0) return 0;
        if (IsWhitespace(data[0])) {
            if (length > 1) Write(data + 1, length - 1);
            return length;
        }
    }
    Write(data, length);
    return length;
}

// With the flag clear, "a  b\t\tc" is written as "a ", "b\t" and "c", giving "a b\tc"; with the
// flag set, the leading whitespace is dropped first.
int Output::WriteCompressed(const char* data, int length) {
    int i = 0;
    if (last_was_whitespace_) {
        while (i < length && IsWhitespace(data[i])) ++i;
    }
    while (i < length) {
        // One piece: a stretch of non-whitespace and the first byte of the run after it.
        int start = i;
        while (i < length && !IsWhitespace(data[i])) ++i;
        if (i < length) ++i;
        Write(data + start, i - start);
        while (i < length && IsWhitespace(data[i])) ++i;
    }
    return length;
}
