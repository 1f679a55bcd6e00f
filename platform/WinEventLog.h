// The Windows event-log calls, over the system log. An event source is a datagram socket
// connected to the local syslog socket (/dev/log, or the path in the environment variable
// ZIRK_SYSLOG_SOCKET when it is set), and each reported event becomes one RFC 3164 record:
//
//   <PRI>Mmm dd hh:mm:ss SOURCE[pid]: [id=EVENT] string1: string2 ...
//
// SOURCE is the source name with blanks, ':', '[' and ']' replaced by '_', EVENT the event
// identifier in decimal. The event type gives the syslog severity (error: err, warning: warning,
// information: notice, success: info) unless the caller names a finer one. The
// facility field of the event identifier (bits 16-27) gives the syslog facility: 2 to 9 select
// local0 to local7, any other value user. A record is cut to 8192 bytes. The message strings
// are sent as data, never read as a format.
#pragma once

#include "platform/WinTypes.h"

constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;

// A handle on a new event source of that name; nullptr with the last error set when the
// system log cannot be reached or a server name is given (only the local log is supported).
HANDLE RegisterEventSourceA(const char* server_name, const char* source_name);

// Sends one event with the strings; user_sid and the raw data are not supported and ignored.
// FALSE with the last error set when the record could not be sent (once more after
// reconnecting, for a system log that was restarted).
BOOL ReportEventA(HANDLE event_log, WORD type, WORD category, DWORD event_id, void* user_sid,
                  WORD string_count, DWORD data_size, const char** strings, void* raw_data);

// ReportEventA with the syslog severity given (0 emerg to 7 debug) instead of the one the event
// type stands for; a severity outside 0-7 means the type's.
BOOL ReportEventWithSeverityA(HANDLE event_log, WORD type, WORD category, DWORD event_id,
                              int severity, WORD string_count, const char** strings);

// Closes the source.
BOOL DeregisterEventSource(HANDLE event_log);
