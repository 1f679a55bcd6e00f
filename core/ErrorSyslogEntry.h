// Message patterns that decide which error messages go to the system log. An
// empty pattern matches every message; otherwise the pattern must occur in the
// message, bytes compared exactly. Built and owned by the run-time engine.
#pragma once

#include "core/String.h"

class ErrorSyslogEntry {
   public:
    // Length -1: NUL-terminated.
    ErrorSyslogEntry(const char* pattern, int length);
    ErrorSyslogEntry(const ErrorSyslogEntry&) = delete;
    ErrorSyslogEntry& operator=(const ErrorSyslogEntry&) = delete;
    virtual ~ErrorSyslogEntry();

    // 1 when the message matches the pattern, else 0.
    virtual int Matches(const String& message);

   protected:
    String pattern_;
};

// A pattern for run-time errors of one error code.
class ErrorSyslogRuntimeEntry : public ErrorSyslogEntry {
   public:
    ErrorSyslogRuntimeEntry(int code, const char* pattern, int length);

    using ErrorSyslogEntry::Matches;
    // 1 when |code| is the entry's code and the message matches the pattern.
    virtual int Matches(int code, const String& message);

   private:
    int code_;
};
