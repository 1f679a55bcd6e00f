/*
 * Passes page writes to the host and reports a host failure as 0 bytes written.
 */
#include "builtins/ZKBTemplate/HostOutput.h"

#include "hostbinding/HostInterface.h"

int HostOutput::Write(const char* data, int length) {
    int written = zkProgram_Output(program_, data, length);
    return written < 0 ? 0 : written;
}
