/*
 * Splits the path text at each ':' into owned String components appended in order, keeps a
 * non-empty tail after the last ':', and stores the component count.
 */
#include "template/tcVariablePath.h"

tcVariablePath::tcVariablePath(const char* text, int32_t length, bool global)
    : text(text), length(length), global(global), count(0) {
    int32_t start = 0;
    for (int32_t i = 0; i < length; i++) {
        if (text[i] != ':') continue;
        components.Insert(new String(text + start, i - start), ListPosition::kTail);
        start = i + 1;
    }
    if (start < length)
        components.Insert(new String(text + start, length - start), ListPosition::kTail);
    count = components.Count();
}
