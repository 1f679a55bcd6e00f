// Win32LoggingContext: the system-log state of one program: the open event source, the ident
// that goes with every event, the options and default facility given when the log was opened,
// and the mask of priorities that are written. It lives in program memory, registered in the
// host's persistent store under "Win32LoggingContext"; the host runs Destroy when the context
// is replaced or the program ends, which closes a source still open.
#pragma once

#include <cstdint>

#include "hostbinding/HostInterface.h"
#include "platform/WinTypes.h"

struct Win32LoggingContext {
    HANDLE source;      // the event source, or INVALID_HANDLE_VALUE once closed
    char* ident;        // NUL-terminated, program memory
    uint32_t options;   // kept, not used further
    uint32_t facility;  // the default facility, 0 when none was given
    uint32_t mask;      // bit p set: priority p is written

    // Every priority, 1 to 8.
    static constexpr uint32_t kAllPriorities = 510;

    // The program's context, or null.
    static Win32LoggingContext* Find(zkProgram program);
    // A new context with an open source, registered for the program in place of the old one.
    // Null (and nothing registered) when no memory could be had.
    static Win32LoggingContext* Create(zkProgram program, HANDLE source, const char* ident,
                                       int ident_length, uint32_t options, uint32_t facility);
    static void Destroy(zkProgram program, void* context);

    bool IsOpen() const { return source != INVALID_HANDLE_VALUE; }
    // Closes the source and marks the context closed.
    void Close();
};
