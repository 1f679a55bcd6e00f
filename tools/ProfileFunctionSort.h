// ProfileFunctionSort: the order in which the profiler prints functions and
// call-graph edges: larger time first, then more calls first, then file and
// name without regard to case. Two different functions never compare equal.
#pragma once

#include <cstdint>

#include "core/String.h"

class ProfileFunctionSort {
   public:
    virtual ~ProfileFunctionSort() = default;
    virtual uint64_t Time() const = 0;
    virtual int32_t Calls() const = 0;
    virtual const String& File() const = 0;
    virtual const String& Name() const = 0;
    // -1 when this one is printed before the other, 1 after it, 0 when equal.
    virtual int Compare(const ProfileFunctionSort* other) const;
};
