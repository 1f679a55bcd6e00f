/*
 * Reports every write as done while keeping none of the bytes.
 */
#include "compiler/NullCompilerOutput.h"

#include <cstring>

int NullCompilerOutput::Write(const char* data, int length) {
    if (length == -1) length = static_cast<int>(strlen(data));
    return length;
}
