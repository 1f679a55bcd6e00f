#include "core/ConsoleOutput.h"

#include <cstdio>
#include <cstring>

ConsoleOutput::ConsoleOutput(int size) : BufferedOutput(size) {}

// Text still waiting when the program ends would otherwise be lost (a last
// line without a line end).
ConsoleOutput::~ConsoleOutput() { Flush(); }

int ConsoleOutput::WriteDirect(const char* data, int length) {
    if (length == -1) length = static_cast<int>(std::strlen(data));
    std::fprintf(stderr, "%.*s", length, data);
    return length;
}

int ConsoleOutput::Write(const char* data, int length) {
    if (length == -1) length = static_cast<int>(std::strlen(data));
    int written = BufferedOutput::Write(data, length);
    if (used_ > 0 && (std::memchr(data, '\n', length) != nullptr ||
                      std::memchr(data, '\r', length) != nullptr)) {
        Flush();
    }
    return written;
}

int ConsoleOutput::Sink(const char* data, int length) {
    // "%.*s" stops at a NUL inside the chunk, as the console always has.
    std::fprintf(stdout, "%.*s", length, data);
    std::fflush(stdout);
    return length;
}
