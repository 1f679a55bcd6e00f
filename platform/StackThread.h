// RunWithStack: runs a function on a new thread whose stack has a chosen size and waits for it,
// as an engine thread with a small stack would run it.
#pragma once

#include <cstddef>

// Runs body(context) on a thread with a stack of `stack_bytes` (rounded up to the system's
// minimum) and returns when it has finished; false when the thread could not be started.
bool RunWithStack(std::size_t stack_bytes, void (*body)(void*), void* context);
