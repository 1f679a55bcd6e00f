/*
 * Lowercases a copy of the text with LowerAscii and passes that copy to Write, so the caller's
 * buffer stays unchanged.
 */
#include "compiler/CompilerOutput.h"

#include <cstring>
#include <string>

#include "core/String.h"

int CompilerOutput::WriteLowercase(const char* text, int length) {
    if (length == -1) length = static_cast<int>(strlen(text));
    std::string lowered(text, length);
    for (char& c : lowered) c = LowerAscii(c);
    return Write(lowered.data(), length);
}
