// Dynamic libraries in the shape of the Windows loader calls, over dlopen. Failures leave the
// loader's own message (dlerror) as the text of GetLastError's code.
#pragma once

#include "platform/WinTypes.h"

// Loads with RTLD_NOW | RTLD_LOCAL. A bare name (no '/') is looked for in the current directory,
// as the Windows loader does, by loading "./" + name.
HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// nullptr gives the program's own module; a name gives an already loaded library without
// loading it (nullptr when it is not loaded).
HMODULE GetModuleHandleA(const char* name);
// The full path of the program's own file for a null |module| (other modules are not asked for
// here: ERROR_INVALID_HANDLE). Returns the length copied without the terminating zero; a path
// that does not fit is cut to |size| - 1 bytes, and the result is |size| with
// ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, char* name, DWORD size);
