// ZKBLogging: the four calls of the classic system-log interface (open, close, mask, write)
// with their priority, facility and option words, reported as events of the platform's event
// log. The log is per program.
#include <cstdint>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBLogging/LoggingEvent.h"
#include "builtins/ZKBLogging/LoggingKeywords.h"
#include "builtins/ZKBLogging/Win32LoggingContext.h"
#include "hostbinding/HostInterface.h"
#include "platform/WinEventLog.h"

namespace {

// The source name when the engine has no "s.server_software".
constexpr char kDefaultSourceName[] = "ZirkScript";
constexpr WORD kEventCategory = 256;

struct Text {
    const char* data;
    int length;
};

Text ParameterText(zkVariableHash parameters, int index) {
    Text text{nullptr, 0};
    text.data = zkVariable_Value(zkVariableHash_Index(parameters, index), &text.length);
    if (text.data == nullptr) text = {"", 0};
    return text;
}

bool Separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

// Calls visit(word, length) for each word of a list split at runs of commas and blanks.
template <class Visit>
void ForEachWord(Text list, Visit visit) {
    int i = 0;
    while (i < list.length) {
        while (i < list.length && Separator(list.data[i])) i++;
        int start = i;
        while (i < list.length && !Separator(list.data[i])) i++;
        if (i > start) visit(list.data + start, i - start);
    }
}

}  // namespace

// zirk_openlog(ident, logopt, facility): 1 when the log is open, else 0.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_zirk_openlog, FailWithZero) {
    Text ident = ParameterText(parameters, 0);
    uint32_t options = 0;
    ForEachWord(ParameterText(parameters, 1), [&](const char* word, int length) {
        options |= static_cast<uint32_t>(LoggingKeywordValue(kOptionTable, word, length));
    });
    Text facility_text = ParameterText(parameters, 2);
    int facility = LoggingKeywordValue(kFacilityTable, facility_text.data, facility_text.length);

    const char* source_name = kDefaultSourceName;
    zkVariable server = zkProgram_Lookup_Variable(program, "s.server_software", -1);
    if (server) {
        const char* name = zkVariable_Value(server, nullptr);
        if (name && *name) source_name = name;
    }
    Win32LoggingContext* old = Win32LoggingContext::Find(program);
    if (old && old->IsOpen()) old->Close();
    HANDLE source = RegisterEventSourceA(nullptr, source_name);
    if (source == nullptr) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    if (!Win32LoggingContext::Create(program, source, ident.data, ident.length, options,
                                     static_cast<uint32_t>(facility))) {
        DeregisterEventSource(source);
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    zkVariable_SetValue_Integer(result, 1);
}

// zirk_closelog(): 1 when an open log was closed, else 0.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_zirk_closelog, FailWithZero) {
    Win32LoggingContext* context = Win32LoggingContext::Find(program);
    int closed = context && context->IsOpen();
    if (closed) context->Close();
    zkVariable_SetValue_Integer(result, closed);
}

// zirk_setlogmask(maskpri): only the priorities named are written from now on. 1 when a log is
// open, else 0 and nothing changes.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_zirk_setlogmask, FailWithZero) {
    uint32_t mask = 0;
    ForEachWord(ParameterText(parameters, 0), [&](const char* word, int length) {
        int priority = LoggingKeywordValue(kPriorityTable, word, length);
        if (priority) mask |= 1u << priority;
    });
    Win32LoggingContext* context = Win32LoggingContext::Find(program);
    int open = context && context->IsOpen();
    if (open) context->mask = mask;
    zkVariable_SetValue_Integer(result, open);
}

// zirk_writelog(priority, message): the words of priority name a priority and a facility (the
// last of each counts). 1 when the event was reported or the priority is masked out, else 0.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_zirk_writelog, FailWithZero) {
    int priority = 0, facility = 0;
    ForEachWord(ParameterText(parameters, 0), [&](const char* word, int length) {
        int value = LoggingKeywordValue(kFacilityTable, word, length);
        if (value) {
            facility = value;
        } else if ((value = LoggingKeywordValue(kPriorityTable, word, length)) != 0) {
            priority = value;
        }
    });
    Win32LoggingContext* context = Win32LoggingContext::Find(program);
    if (context == nullptr || !context->IsOpen()) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    if ((context->mask & (1u << priority)) == 0) {
        zkVariable_SetValue_Integer(result, 1);
        return;
    }
    if (facility == 0) facility = context->facility ? static_cast<int>(context->facility) : 1;
    LoggingEvent event = EventForPriority(priority, facility);
    const char* strings[2] = {context->ident, ParameterText(parameters, 1).data};
    // The system log keeps the priority itself (emerg 1 .. debug 8 are its severities 0 .. 7),
    // finer than the event type.
    BOOL reported = ReportEventWithSeverityA(context->source, event.type, kEventCategory,
                                             event.identifier, priority - 1, 2, strings);
    zkVariable_SetValue_Integer(result, reported ? 1 : 0);
}

namespace {

constexpr BuiltinParameterEntry kOpenParameters[] = {
    {"ident", 5, 0}, {"logopt", 6, 0}, {"facility", 8, 0}};
constexpr BuiltinParameterEntry kMaskParameters[] = {{"maskpri", 7, 0}};
constexpr BuiltinParameterEntry kWriteParameters[] = {{"priority", 8, 0}, {"message", 7, 0}};

const BuiltinFunctionEntry kFunctions[] = {
    {"zirk_openlog", 12, 3, kOpenParameters, reinterpret_cast<void*>(bi_zirk_openlog)},
    {"zirk_closelog", 13, 0, nullptr, reinterpret_cast<void*>(bi_zirk_closelog)},
    {"zirk_setlogmask", 15, 1, kMaskParameters, reinterpret_cast<void*>(bi_zirk_setlogmask)},
    {"zirk_writelog", 13, 2, kWriteParameters, reinterpret_cast<void*>(bi_zirk_writelog)},
    {nullptr, 0, 0, nullptr, nullptr},
};

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
