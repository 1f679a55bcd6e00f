// CallFrame: one open call on a process's call stack, from its call record to
// its return record. The frames form a list from the innermost outwards.
#pragma once

#include <cstdint>

#include "tools/ShortBytes.h"

class ProfileFunction;

struct CallFrame {
    CallFrame* caller;  // the frame that made the call; null at the bottom
    ProfileFunction* function;
    int32_t start_seconds;
    int32_t start_microseconds;
    uint64_t callee_time;  // microseconds spent in calls made from this frame
    bool recursive;        // the function was already active further out
    // Recursive activations that happened below calls made from this frame;
    // wraps round like the edge counts it is added to.
    uint32_t reentries;
    // The bytes the call record named its function by, when the caller gave
    // them: a return naming the same bytes returns from this call's function.
    bool bytes_known;
    ShortBytesKey file_bytes;
    ShortBytesKey name_bytes;
};
