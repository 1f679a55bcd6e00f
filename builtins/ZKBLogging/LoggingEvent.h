// The event a log message becomes: its event type and identifier follow from its priority and
// facility. identifier = severity * 2^30 + facility * 65536 + code, with
//   priorities 1-4 (emerg, alert, crit, err) and any other value: error type, severity 0, code 1;
//   5 (warning): warning type, severity 2, code 3;
//   6 (notice): information type, severity 3, code 4;
//   7 and 8 (info, debug): success type, severity 1, code 2.
#pragma once

#include "platform/WinTypes.h"

struct LoggingEvent {
    WORD type;
    DWORD identifier;
};

// facility is 1 (user) to 9 (local7).
LoggingEvent EventForPriority(int priority, int facility);
