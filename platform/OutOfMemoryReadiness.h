// Readiness for running out of memory, made once when a program starts.
//
// A program meets the end of its memory as std::bad_alloc, unwound to the place that reports
// it. Under an address-space limit (RLIMIT_AS) that only works when three things are in place
// before the memory runs out, because none of them can be had afterwards:
// - Stack. The main thread's stack grows as it is touched, and the limit counts it: once the
//   heap has taken the rest, a call deeper than any before (in the code that failed, in the
//   unwinder, in the lazily bound functions it calls) ends the program by SIGSEGV. A reserve
//   below the caller's frame is touched now.
// - The C++ runtime's reserve for exceptions, which it sets aside when it is loaded and which is
//   silently missing when the limit left no room for it: the first std::bad_alloc then ends the
//   program by SIGABRT. Room for more than that reserve is asked of the heap now, which it cannot
//   give when the runtime could not have its reserve.
// - The unwinder, whose functions are bound and whose tables are read at the first throw. One
//   exception thrown and caught now does that.
#pragma once

#include <cstddef>

namespace platform {

// Bytes of main-thread stack touched below the caller's frame (less where the stack size limit
// is small), and bytes the heap must be able to give at start.
constexpr std::size_t kStackReserve = std::size_t{256} << 10;
constexpr std::size_t kHeapRoom = std::size_t{256} << 10;

// Makes the reserves and throws once. False when the address-space limit leaves no room for the
// reserves: the program has run out of memory before it began. Called first thing on the main
// thread, before any other thread is started, from a frame that holds nothing large: stack the
// caller's frame takes beyond what the program started with is not caught.
bool PrepareForOutOfMemory();

}  // namespace platform
