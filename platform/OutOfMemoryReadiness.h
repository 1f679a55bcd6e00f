// Readiness for running out of memory, made once when a program starts.
//
// A program meets the end of its memory as std::bad_alloc, unwound to the place that reports
// it. Under a limit on the address space (RLIMIT_AS), the data segment (RLIMIT_DATA) or the stack
// (RLIMIT_STACK) that only works when three things are in place before the memory runs out,
// because none of them can be had afterwards:
// - Stack. The main thread's stack grows as it is touched, up to the stack size limit and as
//   far as the address-space limit (which counts it) leaves room: once the heap has taken the
//   rest, or the stack is at its own limit, a call deeper than any before (in the code that
//   failed, in the unwinder, in the lazily bound functions it calls) ends the program by SIGSEGV.
//   A reserve below the caller's frame, as deep as the program's work goes, is touched now.
// - The C++ runtime's reserve for exceptions, which it sets aside when it is loaded and which is
//   silently missing when the limit left no room for it: the first std::bad_alloc then ends the
//   program by SIGABRT. Room for more than that reserve is asked of the heap now (which the
//   address-space limit and the data limit both count), and the heap cannot give it when the
//   runtime could not have its reserve.
// - The unwinder, whose functions are bound and whose tables are read at the first throw. One
//   exception thrown and caught now does that.
#pragma once

#include <cstddef>

namespace platform {

// Bytes of main-thread stack touched below the caller's frame, and bytes the heap must be able
// to give at start.
constexpr std::size_t kStackReserve = std::size_t{256} << 10;
constexpr std::size_t kHeapRoom = std::size_t{256} << 10;

// Makes the reserves and throws once. False when a limit leaves no room for the reserves, a stack
// size limit below the stack the program has used and kStackReserve among them: the program has
// run out of memory before it began. Called first thing on the main
// thread, before any other thread is started, from a frame that holds nothing large: stack the
// caller's frame takes beyond what the program started with is not caught.
bool PrepareForOutOfMemory();

}  // namespace platform
