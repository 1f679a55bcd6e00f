/*
 * Parses the log filter text in one pass with a moving pointer. It creates a LogFilterEntry for
 * each entry and appends it to the include or exclude list.
 */
#include "core/LogFilter.h"

#include "core/NumberConversion.h"

namespace {

// Space, tab, LF, VT, FF and CR.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipSpace(const char* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

// The number of the digit run at |*p| (0 without digits); moves |*p| past it.
int ReadNumber(const char** p) {
    const char* start = *p;
    while (IsDigit(**p)) ++*p;
    // Without digits the number is 0, the same value an entry without ':' gets.
    if (*p == start) return 0;
    return TextToInt(start, static_cast<int>(*p - start), nullptr);
}

}  // namespace

void ParseLogFilter(const char* text, List<LogFilterEntry>* include,
                    List<LogFilterEntry>* exclude) {
    include->Clear();
    exclude->Clear();
    if (text == nullptr) return;
    const char* p = text;
    while (true) {
        p = SkipSpace(p);
        bool excluded = false;
        if (*p == '!') {
            excluded = true;
            p = SkipSpace(p + 1);
        }
        // A lone '!' at the end, or before a comma, adds nothing; the flag is simply dropped.
        if (*p == '\0') return;
        if (*p == ',') {
            ++p;
            continue;
        }
        const char* name = p;
        while (*p != '\0' && !IsSpace(*p) && *p != ':' && *p != ',') ++p;
        int name_length = static_cast<int>(p - name);
        p = SkipSpace(p);
        int first = 0, last = 0;
        if (*p == ':') {
            p = SkipSpace(p + 1);
            if (*p == '\0') return;
            first = ReadNumber(&p);
            p = SkipSpace(p);
            if (*p == '-') {
                p = SkipSpace(p + 1);
                last = ReadNumber(&p);
            } else {
                last = first;
            }
        }
        // Position 2 is ListPosition::kTail, so entries keep the order of the text; any text after
        // the range, as in "a:1-2 x", is skipped below.
        LogFilterEntry* entry = new LogFilterEntry(name, name_length, first, last);
        (excluded ? exclude : include)->Insert(entry, 2);
        while (*p != '\0' && *p != ',') ++p;
        if (*p == ',') ++p;
    }
}
