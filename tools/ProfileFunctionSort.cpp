/*
 * Orders functions and edges for printing by descending time, then descending calls, then file and
 * name ignoring case.
 */
#include "tools/ProfileFunctionSort.h"

#include "tools/ProfileFunctionKey.h"

int ProfileFunctionSort::Compare(const ProfileFunctionSort* other) const {
    uint64_t time = Time();
    uint64_t other_time = other->Time();
    // For example, times 500 and 300 give -1, so the larger time is printed first.
    if (time != other_time) return time > other_time ? -1 : 1;
    int32_t calls = Calls();
    int32_t other_calls = other->Calls();
    if (calls != other_calls) return calls > other_calls ? -1 : 1;
    int order = ProfileFunctionKey::CompareNoCase(File().Text(), other->File().Text());
    if (order != 0) return order;
    return ProfileFunctionKey::CompareNoCase(Name().Text(), other->Name().Text());
}
