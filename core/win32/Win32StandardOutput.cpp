/*
 * Writes go through BufferedOutput, which hands bytes on to Sink. When unbuffered, every Write
 * flushes at once and Sink also flushes stdout.
 */
#include "core/win32/Win32StandardOutput.h"

#include <cstdio>

Win32StandardOutput::Win32StandardOutput(int buffered, int size)
    : BufferedOutput(size), buffered_(buffered) {}

Win32StandardOutput::~Win32StandardOutput() { Flush(); }

int Win32StandardOutput::Write(const char* data, int length) {
    int written = BufferedOutput::Write(data, length);
    if (!buffered_) Flush();
    return written;
}

int Win32StandardOutput::Sink(const char* data, int length) {
    std::fprintf(stdout, "%.*s", length, data);
    if (!buffered_) std::fflush(stdout);
    return length;
}
