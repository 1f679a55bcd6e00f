// WinSockErrorText: the English text of a socket error code.
#pragma once

#include "core/String.h"

// Code 0 means the calling thread's last socket error. The common codes have fixed texts; any
// other gets the system's message, or an empty text when the system has none.
String WinSockErrorText(int code);
