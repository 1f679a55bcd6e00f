/*
 * Maps a log priority and facility to an event type and a packed 32-bit identifier, using a switch
 * on the priority.
 */
#include "builtins/ZKBLogging/LoggingEvent.h"

#include "platform/WinEventLog.h"

LoggingEvent EventForPriority(int priority, int facility) {
    WORD type = EVENTLOG_ERROR_TYPE;
    DWORD severity = 0, code = 1;
    switch (priority) {
        case 5:
            type = EVENTLOG_WARNING_TYPE, severity = 2, code = 3;
            break;
        case 6:
            type = EVENTLOG_INFORMATION_TYPE, severity = 3, code = 4;
            break;
        case 7:
        case 8:
            type = EVENTLOG_SUCCESS, severity = 1, code = 2;
            break;
        default:
            break;
    }
    // Priority 5 with facility 1 gives 2^31 + 65536 + 3 = 2147549187; the shifts are done in
    // DWORD, so severity 2 or 3 can fill the top bits.
    return {type, (severity << 30) + (static_cast<DWORD>(facility) << 16) + code};
}
