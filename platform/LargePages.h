// Large pages for the heap of the batch programs.
//
// The compiler and the assembler build tables of many MiB. Each first touch of a fresh 4 KiB
// page costs the program a fault into the kernel, and on virtual machines a fault is dear: a
// program touching a few hundred MiB can spend a quarter of its time there. Heap memory backed
// by transparent huge pages (2 MiB) takes one fault where small pages take 512. The C library
// backs its heap that way when its tunable glibc.malloc.hugetlb is 1; it reads the tunable once,
// from the environment variable GLIBC_TUNABLES, when the process starts. So a program that wants
// it sets the tunable and starts itself again, before doing anything else.
//
// Nothing changes when the system has transparent huge pages switched off, when the program is
// built with the address sanitizer (which brings its own allocator), when the address space or
// the data segment is limited (RLIMIT_AS, RLIMIT_DATA: a heap that grows 2 MiB at a time runs
// out before one that grows by pages, and under a tight limit the C++ runtime's reserve for
// exceptions would be missing), or when GLIBC_TUNABLES already names the tunable: a user who
// sets glibc.malloc.hugetlb=0 keeps small pages.
#pragma once

#include <cstddef>
#include <string>

// Sets the tunable in the environment and starts the running program again with the same
// arguments, when one of the arguments names a regular file of at least kLargeInput bytes: on
// smaller inputs the program is done before a second start pays for itself. Returns only when
// the program goes on as it is: nothing to change, or the new start failed (the environment is
// then as it was).
void RestartWithLargePageHeap(char** argv);
constexpr long long kLargeInput = 4ll << 20;

// Sets the tunable in the environment without a new start, so that the programs this one starts
// get large pages; for programs that use little memory themselves.
void PassLargePageHeapToChildren();

// The value GLIBC_TUNABLES should take to ask for a huge-page heap, given its value now
// (nullptr when unset): the tunables already there come first. False when it already names the
// tunable, whatever its value.
bool LargePageTunables(const char* current, std::string* value);

// Asks the kernel to back a large block that a program fills at once (a result of many MiB)
// with transparent huge pages: the whole 2 MiB pages inside the block, when there are any.
// Harmless where the system offers none; the block stays the caller's as it was.
void AdviseLargePages(void* block, std::size_t size);
