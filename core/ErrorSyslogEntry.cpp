/*
 * Tests error messages against a stored pattern. The runtime entry checks the error code before
 * running the pattern test.
 */
#include "core/ErrorSyslogEntry.h"

#include "core/TextSearch.h"

ErrorSyslogEntry::ErrorSyslogEntry(const char* pattern, int length) : pattern_(pattern, length) {}

ErrorSyslogEntry::~ErrorSyslogEntry() = default;

int ErrorSyslogEntry::Matches(const String& message) {
    // An empty pattern is answered without a search.
    if (pattern_.Length() == 0) return 1;
    return SearchText(pattern_.Text(), pattern_.Length(), message.Text(), message.Length()) >= 0
               ? 1
               : 0;
}

ErrorSyslogRuntimeEntry::ErrorSyslogRuntimeEntry(int code, const char* pattern, int length)
    : ErrorSyslogEntry(pattern, length), code_(code) {}

int ErrorSyslogRuntimeEntry::Matches(int code, const String& message) {
    // The pattern search runs only when the codes agree.
    return code == code_ && ErrorSyslogEntry::Matches(message) ? 1 : 0;
}
