/*
 * Maps a location keyword to a host location: only "script", in any letter case, selects the
 * script location, and everything else, including null, selects data.
 */
#include "builtins/ZKBFile/FileArguments.h"

#include "core/String.h"

int LocationCode(zkVariable keyword) {
    constexpr char kScript[] = "script";
    constexpr int kScriptLength = sizeof kScript - 1;
    int length = 0;
    const char* text = zkVariable_Value(keyword, &length);
    if (text != nullptr && length == kScriptLength &&
        CompareNoCase(text, kScript, kScriptLength) == 0) {
        return kHostLocationScript;
    }
    return kHostLocationData;
}
