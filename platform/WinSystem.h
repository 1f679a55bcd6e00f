// Process and thread identity, sleeping, owner-process probing and critical sections in the shape
// of the Windows calls, over POSIX.
#pragma once

#include "platform/WinTypes.h"

DWORD GetCurrentProcessId();
// The kernel's id of the calling thread (gettid), unique among the system's running threads.
DWORD GetCurrentThreadId();
void Sleep(DWORD milliseconds);
// The number of descriptors the process may hold open at once (its soft limit), at most
// 0x7FFFFFFF; Windows' counterpart is _getmaxstdio.
int OpenFileLimit();
// The number of processors the calling thread may run on (its affinity, which new threads
// inherit), at least 1; Windows' counterpart is the process affinity mask.
int ProcessorCount();

// A handle on a running process (a pidfd); nullptr with ERROR_INVALID_PARAMETER when no process
// has the id, ERROR_ACCESS_DENIED when it exists but may not be examined. Close it with
// CloseHandle.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id);

// A recursive mutex, as a Windows critical section is.
struct CRITICAL_SECTION {
    alignas(16) unsigned char storage[64];
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
